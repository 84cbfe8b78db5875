// The photo checks on a served photo, for the checks benchmark: the tool's own analysis proposes
// the crop and measures the facts the checks read, and what that costs is timed against the same
// analysis with the checks left out. The landmarker's transformation matrices, which the analysis
// always asks for, are timed on their own by a second landmarker without them. Exposed as
// `window.checksHarness`.
import { FaceLandmarker, type FaceLandmarkerOptions } from '@mediapipe/tasks-vision';
import { analyzePhoto, maxAnalysisSide, modelSteps } from '../../page/analysis/analyzePhoto';
import { faceLandmarkerModel } from '../../page/analysis/faceLocators';
import { roundHalfUp } from '../../page/analysis/segmentation';
import type { OutputSize } from '../../page/analysis/types';
import { createVisionTask, modelSource, taskCanvas } from '../../page/analysis/visionRuntime';
import { chinTexture } from '../../page/checks/chinTexture';
import type { PhotoFacts } from '../../page/checks/photoFacts';
import type { PhotoCheck } from '../../page/checks/photoChecks';

/** The landmarker options of the analysis, without and with the transformation matrices. */
const plainOptions: FaceLandmarkerOptions = {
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
  return {
    plain: await landmarkerWith(plainOptions),
    withMatrices: await landmarkerWith({ ...plainOptions, outputFacialTransformationMatrixes: true }),
  };
})();

/** The analysis as the tool runs it, but with no facts measured and so no checks. */
const withoutChecks = { ...modelSteps, measureFacts: null };

async function decode(name: string): Promise<ImageBitmap> {
  const response = await fetch(`/photos/${encodeURIComponent(name)}`);
  if (!response.ok) throw new Error(`photo ${name}: ${response.status}`);
  return createImageBitmap(new Blob([await response.arrayBuffer()]), { imageOrientation: 'from-image' });
}

interface Timings {
  /** The whole analysis with the checks, and without them. */
  analyzePhoto: number;
  analyzeWithoutChecks: number;
  /** The landmarker on the working copy without and with transformation matrices. */
  landmarker: number;
  landmarkerWithMatrices: number;
  /** The chin's texture measured on the landmarker's first mesh, a mean of many runs; null without a face. */
  chinTexture: number | null;
}

interface Outcome {
  width: number;
  height: number;
  crop: { x: number; y: number; width: number; height: number } | null;
  facts: Omit<PhotoFacts, 'background'> | null;
  background: { columns: number; rows: number; cells: number } | null;
  checks: PhotoCheck[];
  timings: Timings;
}

async function timed<T>(step: () => Promise<T> | T): Promise<[T, number]> {
  const start = performance.now();
  const value = await step();
  return [value, performance.now() - start];
}

let calls = 0;

/**
 * How long the chin's texture takes on a mesh of the working copy, in ms: the mean of 50 runs,
 * since one run is shorter than the engine's clock step. The pixels are read once before, as the
 * analysis reads them for the facts.
 */
function timeChinTexture(working: ImageBitmap, landmarks: readonly { x: number; y: number }[] | undefined): number | null {
  if (landmarks === undefined) return null;
  const mesh = landmarks.map((point) => ({ x: point.x * working.width, y: point.y * working.height }));
  const pixels = modelSteps.images.pixels(working);
  const runs = 50;
  const start = performance.now();
  for (let run = 0; run < runs; run++) chinTexture(mesh, pixels);
  return (performance.now() - start) / runs;
}

/** Runs the analysis with and without the checks on one photo; `output` is the output size in pixels. */
async function check(name: string, output: OutputSize = { width: 600, height: 800 }): Promise<Outcome> {
  const { plain, withMatrices } = await models;
  const image = await decode(name);
  const photo = { picture: image, width: image.width, height: image.height };
  const scale = Math.min(1, maxAnalysisSide / Math.max(image.width, image.height));
  const working =
    scale < 1
      ? await createImageBitmap(image, { resizeWidth: roundHalfUp(image.width * scale), resizeHeight: roundHalfUp(image.height * scale) })
      : image;
  try {
    // Each order on every other call, so neither analysis always finds the engine warmer.
    const withChecksFirst = calls++ % 2 === 0;
    const analyses = [() => timed(() => analyzePhoto(photo, output)), () => timed(() => analyzePhoto(photo, output, withoutChecks))];
    const [first, second] = withChecksFirst ? analyses : [...analyses].reverse();
    const [a, b] = [await first(), await second()];
    const [[analysis, analyzeMs], [, withoutMs]] = withChecksFirst ? [a, b] : [b, a];
    const [landmarks, landmarkerMs] = await timed(() => plain.detect(working));
    const [, matricesMs] = await timed(() => withMatrices.detect(working));
    const chinMs = timeChinTexture(working, landmarks.faceLandmarks[0]);

    const { facts } = analysis;
    const { background, ...measured } = facts ?? { background: null };
    return {
      width: image.width,
      height: image.height,
      crop: analysis.faceFound ? analysis.crop : null,
      facts: facts === null ? null : (measured as Omit<PhotoFacts, 'background'>),
      background: background ? { columns: background.columns, rows: background.rows, cells: background.counts.length } : null,
      checks: analysis.checks,
      timings: { analyzePhoto: analyzeMs, analyzeWithoutChecks: withoutMs, landmarker: landmarkerMs, landmarkerWithMatrices: matricesMs, chinTexture: chinMs },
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
