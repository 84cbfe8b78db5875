// The person segmenter and the two questions the analysis asks of its mask. Each call runs the
// model once and releases its result on every path; the mask reading itself is in segmentation.ts.
import { ImageSegmenter, type ImageSegmenterResult } from '@mediapipe/tasks-vision';
import { crownLineInMask, personWindowsInMask, type PersonWindows } from './segmentation';
import type { FaceGeometry } from './types';
import { createVisionTask, taskCanvas } from './visionRuntime';

// Filled once by a successful set-up and kept for the page's lifetime.
let segmenter: ImageSegmenter | null = null;

/** Creates the segmenter; a failure reaches the caller and leaves the readers answering none. */
export async function loadSegmenter(): Promise<void> {
  segmenter = await createVisionTask((runtime) =>
    ImageSegmenter.createFromOptions(runtime, {
      baseOptions: { modelAssetPath: '/mediapipe/selfie_segmenter.tflite', delegate: 'CPU' },
      canvas: taskCanvas(),
      runningMode: 'IMAGE',
      outputCategoryMask: true,
      outputConfidenceMasks: false,
    }),
  );
}

/** Segments the image and hands the category mask to `read`; none without a model or a mask. */
function readCategoryMask<T>(
  image: ImageBitmap,
  read: (labels: Uint8Array, maskWidth: number, maskHeight: number) => T | null,
): T | null {
  if (segmenter === null) return null;
  const result: ImageSegmenterResult = segmenter.segment(image);
  try {
    const mask = result.categoryMask;
    if (!mask) return null;
    return read(mask.getAsUint8Array(), mask.width, mask.height);
  } finally {
    result.close();
  }
}

/** The y of the top of the head above the face, in the image's pixels, or none. */
export function findCrownLine(image: ImageBitmap, face: FaceGeometry): number | null {
  return readCategoryMask(image, (labels, maskWidth, maskHeight) =>
    crownLineInMask(labels, maskWidth, maskHeight, image.width, image.height, face),
  );
}

/** Square windows where the largest person's head should be, in the image's pixels, or none. */
export function findPersonWindows(image: ImageBitmap): PersonWindows | null {
  return readCategoryMask(image, (labels, maskWidth, maskHeight) =>
    personWindowsInMask(labels, maskWidth, maskHeight, image.width, image.height),
  );
}
