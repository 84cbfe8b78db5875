// The person segmenter and the two questions the analysis asks of its mask. Each call runs the
// model once and releases its result on every path; the mask reading itself is in segmentation.ts.
import { ImageSegmenter, type ImageSegmenterResult } from '@mediapipe/tasks-vision';
import { browserImageServices, forgetPixels, type DrawingSurface } from './imageServices';
import { crownLineInMask, personWindowsInMask, roundHalfUp, type PersonWindows } from './segmentation';
import type { FaceGeometry } from './types';
import { createVisionTask, modelSource, taskCanvas } from './visionRuntime';

/**
 * Longest side of the picture segmented for the crown line. The model sees 256 × 256 whatever it
 * is given, but its cost on the page's thread grows with the picture's pixels (in WebKitGTK about
 * 60 ms at 1024 against 40 at 768); at 768 the line moves by at most a pixel and a half of 1024.
 */
export const crownMaskSide = 768;

export const segmenterModel = '/mediapipe/selfie_segmenter.tflite';

// Filled once by a successful set-up and kept for the page's lifetime.
let segmenter: ImageSegmenter | null = null;

/** Creates the segmenter; a failure reaches the caller and leaves the readers answering none. */
export async function loadSegmenter(): Promise<void> {
  segmenter = await createVisionTask(async (runtime) =>
    ImageSegmenter.createFromOptions(runtime, {
      baseOptions: { ...(await modelSource(segmenterModel)), delegate: 'CPU' },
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

/** The crown line above a face, and the category mask it was read from. */
export interface CrownReading {
  /** The y of the top of the head, in the image's pixels; none when no line was found. */
  line: number | null;
  /** The category labels over the whole image, row by row, at the mask's own size; none without a mask. */
  mask: { labels: Uint8Array; width: number; height: number } | null;
}

const noCrown: CrownReading = { line: null, mask: null };

/**
 * The top of the head above the face, and a copy of the mask it was read from, which the photo
 * checks read the background by. A large image is segmented as a smaller copy, with a pause
 * between making the copy and segmenting it.
 */
export async function findCrownLine(
  image: ImageBitmap,
  face: FaceGeometry,
  pause: () => Promise<void> = async () => {},
): Promise<CrownReading> {
  if (segmenter === null) return noCrown;
  const scale = crownMaskSide / Math.max(image.width, image.height);
  const smaller = scale < 1 ? shrink(image, roundHalfUp(image.width * scale), roundHalfUp(image.height * scale)) : null;
  try {
    if (smaller !== null) await pause();
    // The mask is read against the image's own size, so a smaller mask only coarsens the line.
    // Its labels are copied: the segmenter's own go with its result.
    const reading = readCategoryMask(smaller ?? image, (labels, maskWidth, maskHeight) => ({
      line: crownLineInMask(labels, maskWidth, maskHeight, image.width, image.height, face),
      mask: { labels: labels.slice(), width: maskWidth, height: maskHeight },
    }));
    return reading ?? noCrown;
  } finally {
    if (smaller !== null) {
      forgetPixels(smaller);
      smaller.close();
    }
  }
}

// One surface for every copy of the same size: a new one per photo left a backing store of a
// couple of megabytes to the garbage collector each time.
let shrinkSurface: { width: number; height: number; surface: DrawingSurface } | null = null;

/** A smaller copy of the bitmap, drawn at once rather than when first used. */
function shrink(image: ImageBitmap, width: number, height: number): ImageBitmap {
  if (shrinkSurface?.width !== width || shrinkSurface.height !== height) {
    shrinkSurface = { width, height, surface: browserImageServices.createSurface(width, height) };
  }
  const { surface } = shrinkSurface;
  const context = surface.getContext('2d');
  if (context === null) throw new Error('2d canvas unavailable');
  context.drawImage(image, 0, 0, image.width, image.height, 0, 0, width, height);
  return surface.transferToImageBitmap();
}

/** Square windows where the largest person's head should be, in the image's pixels, or none. */
export function findPersonWindows(image: ImageBitmap): PersonWindows | null {
  return readCategoryMask(image, (labels, maskWidth, maskHeight) =>
    personWindowsInMask(labels, maskWidth, maskHeight, image.width, image.height),
  );
}
