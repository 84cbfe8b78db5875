// A bare page around the analysis, for browser tests and the benchmark in any engine that can
// serve this build, "/mediapipe/..." and the photos under "/photos/". It sets up the real models
// the way the tool does and exposes a small API on `window.analysisHarness`.
import { imagesNotingWindows } from './notedWindows';
import { analyzePhoto, maxAnalysisSide, modelSteps, type AnalysisSteps } from '../../page/analysis/analyzePhoto';
import { loadFaceModels } from '../../page/analysis/faceLocators';
import { forgetPixels, pixelsOf } from '../../page/analysis/imageServices';
import { loadSegmenter } from '../../page/analysis/personSegmenter';
import { roundHalfUp } from '../../page/analysis/segmentation';
import type { CropRect, FaceGeometry, OutputSize } from '../../page/analysis/types';

/** The tool's default output, which the tests and benchmarks check at unless they say otherwise. */
const idCard: OutputSize = { width: 600, height: 800 };

interface Setup {
  faceModels: string;
  segmenter: string;
  seconds: { faceModels: number; segmenter: number };
}

/** The photo's bytes decoded upright, as the tool's loader does it. */
async function decode(name: string): Promise<ImageBitmap> {
  const response = await fetch(`/photos/${encodeURIComponent(name)}`);
  if (!response.ok) throw new Error(`photo ${name}: ${response.status}`);
  const blob = new Blob([await response.arrayBuffer()]);
  return createImageBitmap(blob, { imageOrientation: 'from-image' });
}

async function timed(step: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await step();
  return (performance.now() - start) / 1000;
}

async function setUp(): Promise<Setup> {
  const outcome = { faceModels: 'ok', segmenter: 'ok' };
  const seconds = {
    faceModels: await timed(() =>
      loadFaceModels().catch((error) => {
        console.error('face detector unavailable', error);
        outcome.faceModels = String(error);
      }),
    ),
    segmenter: await timed(() =>
      loadSegmenter().catch((error) => {
        console.error('segmenter unavailable', error);
        outcome.segmenter = String(error);
      }),
    ),
  };
  return { ...outcome, seconds };
}

const setup = setUp();

/**
 * Analyses one served photo for an output of that size and reports what the pipeline saw on the
 * way: the face and crown line in working pixels (through recording wrappers around the real
 * steps), the scale used, and the checks on the proposed crop.
 */
async function analyze(name: string, output: OutputSize = idCard) {
  await setup;
  const image = await decode(name);
  const seen: {
    face: FaceGeometry | null;
    crownLine: number | null;
    workingWidth: number;
    windowSearch: boolean;
    windows: CropRect[] | null;
  } = {
    face: null,
    crownLine: null,
    workingWidth: 0,
    windowSearch: false,
    windows: null,
  };
  // The last area drawn into a sample: a small face's crown is read in a window of the working
  // copy, and is reported here in working pixels like any other.
  let lastWindow: CropRect | null = null;
  const images = imagesNotingWindows((window) => (lastWindow = window));
  const recording: AnalysisSteps = {
    ...modelSteps,
    images,
    findPersonWindows: (working) => {
      seen.windowSearch = true;
      const found = modelSteps.findPersonWindows(working);
      seen.windows = found?.windows ?? null;
      return found;
    },
    findCrownLine: async (bitmap, face, pause) => {
      const drawnBefore = lastWindow;
      const reading = await modelSteps.findCrownLine(bitmap, face, pause);
      const crownLine = reading.line;
      const scale = Math.min(1, maxAnalysisSide / Math.max(image.width, image.height));
      const inWindow = bitmap.width !== roundHalfUp(image.width * scale) && drawnBefore !== null;
      const window = inWindow && drawnBefore ? drawnBefore : { x: 0, y: 0, width: bitmap.width, height: bitmap.height };
      // A window's sample keeps its aspect up to rounding, so each axis has its own factor.
      const kx = bitmap.width / window.width;
      const ky = bitmap.height / window.height;
      seen.face = {
        ...face,
        centerX: window.x + face.centerX / kx,
        eyeLineY: window.y + face.eyeLineY / ky,
        chinY: window.y + face.chinY / ky,
        faceTopY: window.y + face.faceTopY / ky,
        width: face.width / kx,
      };
      seen.workingWidth = roundHalfUp(image.width * scale);
      seen.crownLine = crownLine === null ? null : window.y + crownLine / ky;
      return reading;
    },
  };
  try {
    // The whole decode stands for the photo; the app's host hands over a smaller picture of it.
    const result = await analyzePhoto({ picture: image, width: image.width, height: image.height }, output, recording);
    const scale = Math.min(1, maxAnalysisSide / Math.max(image.width, image.height));
    return {
      width: image.width,
      height: image.height,
      crop: result.crop,
      faceFound: result.faceFound,
      faces: result.faces,
      checks: result.checks.map(({ kind, value, threshold, passed }) => ({ kind, value, threshold, passed })),
      doubts: result.doubts,
      sameImage: result.image.picture === image,
      scale,
      ...seen,
    };
  } finally {
    image.close();
  }
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** Milliseconds of each stage: the first (warm-up) run, and the median of `runs` runs after it. */
async function benchmark(name: string, runs = 5) {
  await setup;
  const samples: Record<string, number[]> = { decode: [], workingCopy: [], landmarker: [], segmenter: [], analyzePhoto: [] };
  let first: Record<string, number> = {};
  for (let run = 0; run <= runs; run++) {
    let start = performance.now();
    const image = await decode(name);
    const decodeMs = performance.now() - start;

    const scale = Math.min(1, maxAnalysisSide / Math.max(image.width, image.height));
    start = performance.now();
    const copy =
      scale < 1
        ? await createImageBitmap(image, {
            resizeWidth: roundHalfUp(image.width * scale),
            resizeHeight: roundHalfUp(image.height * scale),
          })
        : null;
    const copyMs = performance.now() - start;
    const working = copy ?? image;

    start = performance.now();
    const face = modelSteps.locateFaceByLandmarks(working);
    const landmarkerMs = performance.now() - start;

    start = performance.now();
    await modelSteps.findCrownLine(working, face ?? { centerX: working.width / 2, eyeLineY: working.height / 3, chinY: working.height / 2, faceTopY: working.height / 4, width: working.width / 8 }, async () => {});
    const segmenterMs = performance.now() - start;
    copy?.close();

    start = performance.now();
    await analyzePhoto({ picture: image, width: image.width, height: image.height }, idCard);
    const wholeMs = performance.now() - start;
    image.close();

    if (run === 0) {
      first = { decode: decodeMs, workingCopy: copyMs, landmarker: landmarkerMs, segmenter: segmenterMs, analyzePhoto: wholeMs };
      continue;
    }
    samples.decode.push(decodeMs);
    samples.workingCopy.push(copyMs);
    samples.landmarker.push(landmarkerMs);
    samples.segmenter.push(segmenterMs);
    samples.analyzePhoto.push(wholeMs);
  }
  const medians = Object.fromEntries(Object.entries(samples).map(([stage, values]) => [stage, median(values)]));
  return { first, medians };
}

/**
 * Reads back, one after the other, bitmaps of one size filled with each colour (RGBA) in turn, and
 * gives the first pixel of each as read: the reads share a canvas, so each must see its own bitmap.
 */
async function readBackInTurn(colours: [number, number, number, number][], width = 64, height = 48): Promise<number[][]> {
  const read: number[][] = [];
  for (const [r, g, b, a] of colours) {
    const pixels = new Uint8ClampedArray(width * height * 4);
    for (let i = 0; i < pixels.length; i += 4) pixels.set([r, g, b, a], i);
    const bitmap = await createImageBitmap(new ImageData(pixels, width, height), { premultiplyAlpha: 'none' });
    read.push([...pixelsOf(bitmap).data.subarray(0, 4)]);
    bitmap.close();
  }
  return read;
}

/**
 * Reads back a bitmap of one colour, lets go of its pixels and reads it again: the bytes the first
 * read held once forgotten, and the first pixel of the second read.
 */
async function readForgetRead(colour: [number, number, number, number]): Promise<{ heldAfter: number; again: number[] }> {
  const pixels = new Uint8ClampedArray(32 * 32 * 4);
  for (let i = 0; i < pixels.length; i += 4) pixels.set(colour, i);
  const bitmap = await createImageBitmap(new ImageData(pixels, 32, 32));
  const first = pixelsOf(bitmap);
  forgetPixels(bitmap);
  const again = [...pixelsOf(bitmap).data.subarray(0, 4)];
  bitmap.close();
  return { heldAfter: first.data.byteLength, again };
}

declare global {
  interface Window {
    analysisHarness: {
      setup: Promise<Setup>;
      analyze: typeof analyze;
      benchmark: typeof benchmark;
      readBackInTurn: typeof readBackInTurn;
      readForgetRead: typeof readForgetRead;
    };
    loadLandmarkerCost: () => Promise<boolean>;
    loadCrownSamples: () => Promise<boolean>;
  }
}

window.analysisHarness = { setup, analyze, benchmark, readBackInTurn, readForgetRead };

// The photo checks' entry, loaded after this one so its models are set up behind the analysis's.
void import('./checks');
// The landmarker cost benchmark's entry, loaded only when that benchmark asks: its three
// landmarkers would only slow the browser tests down.
window.loadLandmarkerCost = () => import('./landmarkerCost').then(() => window.landmarkerCost.ready).then(() => true);
// The crown samples' entry, loaded only when asked: its second segmenter would slow the tests.
window.loadCrownSamples = () => import('./crownSamples').then(() => window.crownSamples.ready).then(() => true);
