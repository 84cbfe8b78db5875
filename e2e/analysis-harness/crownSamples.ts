// What the crown trace reads on a served photo, for studying crown rules away from the page: the
// analysis runs as the tool runs it, and the crown window's sample (as the segmenter saw it), its
// category mask, the segmenter's person confidence on the same sample and the face in the sample's
// pixels come back, with the window's place in the working copy. Exposed as `window.crownSamples`.
import { imagesNotingWindows } from './notedWindows';
import { ImageSegmenter } from '@mediapipe/tasks-vision';
import { analyzePhoto, maxAnalysisSide, modelSteps, type AnalysisSteps } from '../../page/analysis/analyzePhoto';
import { pixelsOf } from '../../page/analysis/imageServices';
import { segmenterModel } from '../../page/analysis/personSegmenter';
import type { FaceGeometry } from '../../page/analysis/types';
import { createVisionTask, modelSource, taskCanvas } from '../../page/analysis/visionRuntime';

const confidence = (async () => {
  await window.analysisHarness.setup;
  return createVisionTask(async (runtime) =>
    ImageSegmenter.createFromOptions(runtime, {
      baseOptions: { ...(await modelSource(segmenterModel)), delegate: 'CPU' },
      canvas: taskCanvas(),
      runningMode: 'IMAGE',
      outputCategoryMask: false,
      outputConfidenceMasks: true,
    }),
  );
})();

const toBase64 = (bytes: Uint8Array | Uint8ClampedArray): string => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
};

async function decode(name: string): Promise<ImageBitmap> {
  const response = await fetch(`/photos/${encodeURIComponent(name)}`);
  if (!response.ok) throw new Error(`photo ${name}: ${response.status}`);
  return createImageBitmap(new Blob([await response.arrayBuffer()]), { imageOrientation: 'from-image' });
}

/** The crown's sample of one photo, its masks and the face in it; null when no crown was read. */
async function read(name: string) {
  const segmenter = await confidence;
  const image = await decode(name);
  let seen: Record<string, unknown> | null = null;
  // The last area drawn into a sample: the crown window, in working pixels, when the crown is read.
  let lastWindow: { x: number; y: number; width: number; height: number } | null = null;
  const images = imagesNotingWindows((window) => (lastWindow = window));
  const recording: AnalysisSteps = {
    ...modelSteps,
    images,
    findCrownLine: async (bitmap: ImageBitmap, face: FaceGeometry, pause) => {
      const area = lastWindow;
      const reading = await modelSteps.findCrownLine(bitmap, face, pause);
      const pixels = pixelsOf(bitmap);
      const result = segmenter.segment(bitmap);
      let soft: string | null = null;
      let softSize: [number, number] | null = null;
      try {
        const masks = result.confidenceMasks ?? [];
        const person = masks[masks.length - 1];
        if (person) {
          const values = person.getAsFloat32Array();
          const bytes = new Uint8Array(values.length);
          for (let i = 0; i < values.length; i++) bytes[i] = Math.round(values[i] * 255);
          soft = toBase64(bytes);
          softSize = [person.width, person.height];
        }
      } finally {
        result.close();
      }
      seen = {
        width: bitmap.width,
        height: bitmap.height,
        window: area,
        face: { ...face, mesh: undefined },
        line: reading.line,
        rgba: toBase64(pixels.data),
        mask: reading.mask ? { labels: toBase64(reading.mask.labels), width: reading.mask.width, height: reading.mask.height } : null,
        soft: soft === null ? null : { values: soft, width: softSize![0], height: softSize![1] },
      };
      return reading;
    },
  };
  try {
    const result = await analyzePhoto({ picture: image, width: image.width, height: image.height }, { width: 600, height: 800 }, recording);
    const scale = Math.min(1, maxAnalysisSide / Math.max(image.width, image.height));
    const faces = result.faces === null ? null : { ...result.faces, geometry: { ...result.faces.geometry, mesh: undefined } };
    return { imageWidth: image.width, imageHeight: image.height, scale, crown: result.faces?.crown ?? null, faces, crop: result.crop, sample: seen };
  } finally {
    image.close();
  }
}

declare global {
  interface Window {
    crownSamples: { ready: Promise<unknown>; read: typeof read };
  }
}

window.crownSamples = { ready: confidence, read };
