// What one landmarker call on the working copy is made of, for the landmarker cost benchmark: the
// same face at the working size and smaller (the models see 128 and 256 pixels, so what grows
// with the input is its conversion), as a bitmap and as pixels, with and without the blendshapes
// and the transformation matrices, and the bare WebGL upload and read-back of the working copy
// that MediaPipe's image path makes. Also whether a worker gets a WebGL2 context on an
// OffscreenCanvas. Exposed as `window.landmarkerCost`.
import { FaceLandmarker, type FaceLandmarkerOptions } from '@mediapipe/tasks-vision';
import { maxAnalysisSide } from '../../page/analysis/analyzePhoto';
import { faceLandmarkerModel } from '../../page/analysis/faceLocators';
import { roundHalfUp } from '../../page/analysis/segmentation';
import { createVisionTask, modelSource, taskCanvas } from '../../page/analysis/visionRuntime';

const baseOptions: FaceLandmarkerOptions = {
  runningMode: 'IMAGE',
  numFaces: 4,
  minFaceDetectionConfidence: 0.3,
  minFacePresenceConfidence: 0.3,
};

const variants = {
  both: { ...baseOptions, outputFaceBlendshapes: true, outputFacialTransformationMatrixes: true },
  matricesOnly: { ...baseOptions, outputFacialTransformationMatrixes: true },
  neither: baseOptions,
} satisfies Record<string, FaceLandmarkerOptions>;

// Each landmarker's own canvas, to reach its WebGL context between calls.
const canvasOf = new Map<FaceLandmarker, HTMLCanvasElement | OffscreenCanvas>();

async function landmarkerWith(options: FaceLandmarkerOptions): Promise<FaceLandmarker> {
  const canvas = taskCanvas();
  const landmarker = await createVisionTask(async (runtime) =>
    FaceLandmarker.createFromOptions(runtime, {
      ...options,
      baseOptions: { ...(await modelSource(faceLandmarkerModel)), delegate: 'CPU' },
      canvas,
    }),
  );
  canvasOf.set(landmarker, canvas);
  return landmarker;
}

/** A one-pixel read on the landmarker's own context: makes it current and flushes it. */
function touch(landmarker: FaceLandmarker): void {
  const gl = canvasOf.get(landmarker)!.getContext('webgl2') as WebGL2RenderingContext;
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
}

const models = (async () => {
  await window.analysisHarness.setup;
  const made: Record<string, FaceLandmarker> = {};
  for (const [name, options] of Object.entries(variants)) made[name] = await landmarkerWith(options);
  return made;
})();

async function decode(name: string): Promise<ImageBitmap> {
  const response = await fetch(`/photos/${encodeURIComponent(name)}`);
  if (!response.ok) throw new Error(`photo ${name}: ${response.status}`);
  return createImageBitmap(new Blob([await response.arrayBuffer()]), { imageOrientation: 'from-image' });
}

function pixelsOf(bitmap: ImageBitmap): ImageData {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true })!;
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height);
}

/** The upload of a bitmap into a texture and its read-back, as MediaPipe's CPU path makes them. */
function uploadAndReadBack(gl: WebGL2RenderingContext, image: ImageBitmap | ImageData): void {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
  const framebuffer = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  const out = new Uint8Array(image.width * image.height * 4);
  gl.readPixels(0, 0, image.width, image.height, gl.RGBA, gl.UNSIGNED_BYTE, out);
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);
  gl.deleteFramebuffer(framebuffer);
  gl.deleteTexture(texture);
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Median ms of each case on one photo, the cases interleaved run by run. */
async function measure(name: string, runs: number): Promise<Record<string, number>> {
  const landmarkers = await models;
  const photo = await decode(name);
  const scale = Math.min(1, maxAnalysisSide / Math.max(photo.width, photo.height));
  const sized = (k: number) =>
    createImageBitmap(photo, { resizeWidth: roundHalfUp(photo.width * scale * k), resizeHeight: roundHalfUp(photo.height * scale * k), resizeQuality: 'high' });
  const working = await sized(1);
  const half = await sized(0.5);
  const quarter = await sized(0.25);
  const workingPixels = pixelsOf(working);
  const gl = document.createElement('canvas').getContext('webgl2')!;
  const cases: Record<string, () => unknown> = {
    [`both on ${working.width}x${working.height} bitmap`]: () => landmarkers.both.detect(working),
    [`both on ${working.width}x${working.height} pixels`]: () => landmarkers.both.detect(workingPixels),
    [`both on ${half.width}x${half.height} bitmap`]: () => landmarkers.both.detect(half),
    [`both on ${quarter.width}x${quarter.height} bitmap`]: () => landmarkers.both.detect(quarter),
    [`matrices only on working bitmap`]: () => landmarkers.matricesOnly.detect(working),
    [`matrices only on working pixels`]: () => landmarkers.matricesOnly.detect(workingPixels),
    [`neither on working bitmap`]: () => landmarkers.neither.detect(working),
    [`GL upload + read-back, working bitmap`]: () => uploadAndReadBack(gl, working),
    [`GL upload + read-back, working pixels`]: () => uploadAndReadBack(gl, workingPixels),
    [`pixels of working bitmap (2d getImageData)`]: () => pixelsOf(working),
  };
  const times: Record<string, number[]> = Object.fromEntries(Object.keys(cases).map((key) => [key, []]));
  // The call after another context's work, after that and a touch of its own context in a task
  // before, and straight after a call of its own.
  const sequences: Record<string, () => unknown> = {
    'seq: after other context': () => uploadAndReadBack(gl, working),
    'seq: after other context + touch task': () => uploadAndReadBack(gl, working),
    'seq: after own call': () => landmarkers.both.detect(workingPixels),
  };
  for (const key of Object.keys(sequences)) times[key] = [];
  for (let run = 0; run < runs + 1; run++) {
    for (const [key, before] of Object.entries(sequences)) {
      before();
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (key.includes('touch')) {
        touch(landmarkers.both);
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      const start = performance.now();
      landmarkers.both.detect(workingPixels);
      if (run > 0) times[key].push(performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    for (const [key, call] of Object.entries(cases)) {
      const start = performance.now();
      call();
      const ms = performance.now() - start;
      if (run > 0) times[key].push(ms);
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }
  const faces = landmarkers.both.detect(working).faceLandmarks.length;
  for (const bitmap of [photo, working, half, quarter]) bitmap.close();
  return { ...Object.fromEntries(Object.entries(times).map(([key, values]) => [key, median(values)])), faces };
}

/** Whether a worker gets WebGL2 and 2-D contexts on an OffscreenCanvas. */
function workerContexts(): Promise<Record<string, unknown>> {
  const source = `
    const canvas = new OffscreenCanvas(1, 1);
    let webgl2 = null, twoD = null;
    try { webgl2 = canvas.getContext('webgl2') !== null; } catch (e) { webgl2 = String(e); }
    try { twoD = new OffscreenCanvas(1, 1).getContext('2d') !== null; } catch (e) { twoD = String(e); }
    postMessage({ webgl2, twoD, importScripts: typeof importScripts, wasm: typeof WebAssembly });`;
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  return new Promise((resolve) => {
    worker.onmessage = (event) => {
      resolve(event.data);
      worker.terminate();
    };
    worker.onerror = (event) => resolve({ error: String(event.message) });
  });
}

declare global {
  interface Window {
    landmarkerCost: { ready: Promise<unknown>; measure: typeof measure; workerContexts: typeof workerContexts };
  }
}

window.landmarkerCost = { ready: models, measure, workerContexts };
