// The photo checks on a served photo, for the checks benchmark: the tool's own analysis proposes
// the crop, and beside it the extra work the checks need is done the way the analysis would do it
// (the landmarker asked for its transformation matrices, the working copy's pixels read, the
// segmenter's mask of the crown window kept), each step timed. Exposed as `window.checksHarness`.
import { FaceLandmarker, ImageSegmenter, type FaceLandmarkerOptions } from '@mediapipe/tasks-vision';
import { analyzePhoto, crownSampleSide, crownWindow, maxAnalysisSide, sampleWindow } from '../../page/analysis/analyzePhoto';
import { bestFaceFromLandmarks, faceLandmarkerModel } from '../../page/analysis/faceLocators';
import { segmenterModel } from '../../page/analysis/personSegmenter';
import { roundHalfUp } from '../../page/analysis/segmentation';
import { createVisionTask, modelSource, taskCanvas } from '../../page/analysis/visionRuntime';
import { measurePhotoFacts, meshesFromLandmarker, type PersonMask, type PhotoFacts } from '../../page/checks/photoFacts';
import { photoChecks, type PhotoCheck } from '../../page/checks/photoChecks';

/** The landmarker options the analysis uses today. */
const analysisOptions: FaceLandmarkerOptions = {
  runningMode: 'IMAGE',
  numFaces: 4,
  outputFaceBlendshapes: true,
  minFaceDetectionConfidence: 0.3,
  minFacePresenceConfidence: 0.3,
};

async function landmarkerWith(options: FaceLandmarkerOptions): Promise<FaceLandmarker> {
  return createVisionTask(async (runtime) =>
    FaceLandmarker.createFromOptions(runtime, {
      ...options,
      baseOptions: { ...(await modelSource(faceLandmarkerModel)), delegate: 'CPU' },
      canvas: taskCanvas(),
    }),
  );
}

const models = (async () => {
  await window.analysisHarness.setup;
  const plain = await landmarkerWith(analysisOptions);
  const withMatrices = await landmarkerWith({ ...analysisOptions, outputFacialTransformationMatrixes: true });
  const segmenter = await createVisionTask(async (runtime) =>
    ImageSegmenter.createFromOptions(runtime, {
      baseOptions: { ...(await modelSource(segmenterModel)), delegate: 'CPU' },
      canvas: taskCanvas(),
      runningMode: 'IMAGE',
      outputCategoryMask: true,
      outputConfidenceMasks: false,
    }),
  );
  return { plain, withMatrices, segmenter };
})();

async function decode(name: string): Promise<ImageBitmap> {
  const response = await fetch(`/photos/${encodeURIComponent(name)}`);
  if (!response.ok) throw new Error(`photo ${name}: ${response.status}`);
  return createImageBitmap(new Blob([await response.arrayBuffer()]), { imageOrientation: 'from-image' });
}

/** The working copy's RGBA pixels, read back through a 2-D canvas. */
function pixelsOf(bitmap: ImageBitmap): ImageData {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (context === null) throw new Error('2d canvas unavailable');
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, bitmap.width, bitmap.height);
}

interface Timings {
  /** The landmarker on the working copy without and with transformation matrices. */
  landmarker: number;
  landmarkerWithMatrices: number;
  pixels: number;
  maskCopy: number;
  facts: number;
  checks: number;
  analyzePhoto: number;
}

interface Outcome {
  width: number;
  height: number;
  crop: { x: number; y: number; width: number; height: number } | null;
  facts: Omit<PhotoFacts, 'background'> | null;
  background: { columns: number; rows: number; cells: number } | null;
  checks: PhotoCheck[];
  transform: readonly number[] | null;
  timings: Timings;
}

/** Runs the analysis and the checks on one photo; `output` is the output size in pixels. */
async function check(name: string, output = { width: 413, height: 531 }, aspect = output.width / output.height): Promise<Outcome> {
  const { plain, withMatrices, segmenter } = await models;
  const image = await decode(name);
  const scale = Math.min(1, maxAnalysisSide / Math.max(image.width, image.height));
  const working =
    scale < 1
      ? await createImageBitmap(image, { resizeWidth: roundHalfUp(image.width * scale), resizeHeight: roundHalfUp(image.height * scale) })
      : image;
  const timings: Timings = { landmarker: 0, landmarkerWithMatrices: 0, pixels: 0, maskCopy: 0, facts: 0, checks: 0, analyzePhoto: 0 };
  try {
    let start = performance.now();
    const analysis = await analyzePhoto({ picture: image, width: image.width, height: image.height }, aspect);
    timings.analyzePhoto = performance.now() - start;

    start = performance.now();
    plain.detect(working);
    timings.landmarker = performance.now() - start;
    start = performance.now();
    const result = withMatrices.detect(working);
    timings.landmarkerWithMatrices = performance.now() - start;

    const face = bestFaceFromLandmarks(result.faceLandmarks, working.width, working.height, result.faceBlendshapes);
    const found = face === null ? null : meshesFromLandmarker(result, { x: 0, y: 0, width: working.width, height: working.height }, { x: face.centerX, y: face.eyeLineY });
    let facts: PhotoFacts | null = null;
    if (face !== null && found !== null) {
      start = performance.now();
      const pixels = pixelsOf(working);
      timings.pixels = performance.now() - start;

      // The mask the crown line is read from: the crown window of the working copy, segmented at its sample size.
      const window = crownWindow(face, working);
      const k = crownSampleSide / Math.max(window.width, window.height);
      const sample = sampleWindow(working, window, undefined, Math.max(1, Math.round(window.width * k)), Math.max(1, Math.round(window.height * k)));
      let mask: PersonMask | null = null;
      const segmented = segmenter.segment(sample);
      try {
        const category = segmented.categoryMask;
        if (category) {
          start = performance.now();
          mask = { values: category.getAsUint8Array().slice(), width: category.width, height: category.height, area: window };
          timings.maskCopy = performance.now() - start;
        }
      } finally {
        segmented.close();
        sample.close();
      }

      start = performance.now();
      facts = measurePhotoFacts({ ...found, pixels, mask, toSource: 1 / scale });
      timings.facts = performance.now() - start;
    }
    start = performance.now();
    const checks = photoChecks(facts, analysis.crop, output);
    timings.checks = performance.now() - start;
    const { background, ...measured } = facts ?? { background: null };
    return {
      width: image.width,
      height: image.height,
      crop: analysis.faceFound ? analysis.crop : null,
      facts: facts === null ? null : (measured as Omit<PhotoFacts, 'background'>),
      background: background ? { columns: background.columns, rows: background.rows, cells: background.counts.length } : null,
      checks,
      transform: found?.transform ?? null,
      timings,
    };
  } finally {
    if (working !== image) working.close();
    image.close();
  }
}

declare global {
  interface Window {
    checksHarness: { ready: Promise<unknown>; check: typeof check };
  }
}

window.checksHarness = { ready: models, check };
