// A turned crop's place in the photo: its corners, points in its own frame, and whether it lies
// inside the photo. Pure; imports nothing of the page.
import type { CropRect } from './cropRect';

/** A point in the photo's pixels. */
export interface PhotoPoint {
  x: number;
  y: number;
}

/** The most a crop may be turned either way, in degrees; the host refuses more. */
export const maxCropAngle = 45;

/** The crop's turn as cosine and sine, and its centre. */
function frameOf(crop: CropRect) {
  const turn = ((crop.angle ?? 0) * Math.PI) / 180;
  return { cos: Math.cos(turn), sin: Math.sin(turn), cx: crop.x + crop.width / 2, cy: crop.y + crop.height / 2 };
}

/** A point of the crop's own frame (from its top-left corner, along its edges) in the photo. */
export function fromCropFrame(u: number, v: number, crop: CropRect): PhotoPoint {
  const { cos, sin, cx, cy } = frameOf(crop);
  const x = u - crop.width / 2;
  const y = v - crop.height / 2;
  return { x: cx + x * cos - y * sin, y: cy + x * sin + y * cos };
}

/** A photo point in the crop's own frame: `u` along its top edge, `v` down its left edge. */
export function toCropFrame(point: PhotoPoint, crop: CropRect): { u: number; v: number } {
  const { cos, sin, cx, cy } = frameOf(crop);
  const dx = point.x - cx;
  const dy = point.y - cy;
  return { u: dx * cos + dy * sin + crop.width / 2, v: -dx * sin + dy * cos + crop.height / 2 };
}

/** The crop's corners in the photo: top-left, top-right, bottom-left, bottom-right. */
export function cropCorners(crop: CropRect): PhotoPoint[] {
  return [
    fromCropFrame(0, 0, crop),
    fromCropFrame(crop.width, 0, crop),
    fromCropFrame(0, crop.height, crop),
    fromCropFrame(crop.width, crop.height, crop),
  ];
}

/** Whether every corner lies in the photo, to a thousandth of a pixel. */
export function fitsInPhoto(crop: CropRect, imageWidth: number, imageHeight: number): boolean {
  const slack = 1e-3;
  return cropCorners(crop).every(
    (corner) => corner.x >= -slack && corner.y >= -slack && corner.x <= imageWidth + slack && corner.y <= imageHeight + slack,
  );
}

/**
 * The crop turned to `angle` about its centre, made smaller about the centre as far as it must to
 * stay in the photo; an angle of 0 drops the key, so the crop is upright as before crops turned.
 */
export function turnCrop(crop: CropRect, angle: number, imageWidth: number, imageHeight: number): CropRect {
  const { angle: _angle, ...upright } = crop;
  // Whole millionths, so turns that cancel out come back to exactly upright.
  const kept = Math.round(Math.min(Math.max(angle, -maxCropAngle), maxCropAngle) * 1e6) / 1e6;
  const turned = kept === 0 ? upright : { ...upright, angle: kept };
  if (fitsInPhoto(turned, imageWidth, imageHeight)) return turned;
  const scaled = (share: number) => {
    const width = turned.width * share;
    const height = turned.height * share;
    return { ...turned, x: turned.x + (turned.width - width) / 2, y: turned.y + (turned.height - height) / 2, width, height };
  };
  return scaled(largestFitting((share) => fitsInPhoto(scaled(share), imageWidth, imageHeight)));
}

/**
 * The farthest step from 0 to 1 (the whole way) at which `fits` holds, to a millionth; 0 when
 * only the start does. Assumes that what fits at a step fits at every smaller one.
 */
export function largestFitting(fits: (step: number) => boolean): number {
  if (fits(1)) return 1;
  let low = 0;
  let high = 1;
  for (let round = 0; round < 20; round++) {
    const middle = (low + high) / 2;
    if (fits(middle)) low = middle;
    else high = middle;
  }
  return low;
}
