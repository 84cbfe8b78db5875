// The picture the crop view shows: the decoded photo scaled down once, while the photo is
// prepared, to at most `displaySide` pixels on its longer side. The first frame on screen then
// draws a small bitmap instead of scaling the full-size one, and the full-size one can go as
// soon as the analysis is done: the output is rendered from the file.

import type { CropRect } from '../analysis/types';

/** Enough for the crop view on a large screen at twice the pixel density. */
export const displaySide = 2048;

/** The display size of a photo and how many photo pixels one display pixel stands for. */
export function displaySize(width: number, height: number): { width: number; height: number; photoScale: number } {
  const longer = Math.max(width, height);
  if (longer <= displaySide) return { width, height, photoScale: 1 };
  const photoScale = longer / displaySide;
  return { width: Math.max(1, Math.round(width / photoScale)), height: Math.max(1, Math.round(height / photoScale)), photoScale };
}

/** A rectangle scaled by a factor, e.g. from display pixels to photo pixels. */
export function scaleCrop(crop: CropRect, factor: number): CropRect {
  return { x: crop.x * factor, y: crop.y * factor, width: crop.width * factor, height: crop.height * factor };
}

/** The display copy of a decoded photo, or the photo itself when it is small enough already. */
export async function makeDisplayCopy(image: ImageBitmap): Promise<{ image: ImageBitmap; photoScale: number }> {
  const size = displaySize(image.width, image.height);
  if (size.photoScale === 1) return { image, photoScale: 1 };
  const surface = new OffscreenCanvas(size.width, size.height);
  const context = surface.getContext('2d');
  if (!context) throw new Error('2d canvas unavailable');
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, 0, 0, size.width, size.height);
  // The photo's true aspect: the rounded display size may differ by a fraction of a pixel.
  return { image: surface.transferToImageBitmap(), photoScale: image.width / size.width };
}
