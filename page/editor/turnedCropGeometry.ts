// Dragging, resizing and zooming a turned crop, in its own frame: a drag moves it as the pointer
// goes, a resize spans it from the fixed corner along its own edges, and every change stops where
// the crop would reach past the photo. Upright crops keep to cropGeometry's rules.
import type { CropRect } from '../crop/cropRect';
import { cropCorners, fitsInPhoto, largestFitting, toCropFrame } from '../crop/turnedCrop';
import type { Anchor, ImagePoint } from './cropGeometry';

/** The change from `from` towards `to` as far as the crop stays in the photo; `from` is inside. */
export function limitTurned(from: CropRect, to: CropRect, imageWidth: number, imageHeight: number): CropRect {
  const at = (step: number): CropRect => ({
    ...to,
    x: from.x + (to.x - from.x) * step,
    y: from.y + (to.y - from.y) * step,
    width: from.width + (to.width - from.width) * step,
    height: from.height + (to.height - from.height) * step,
  });
  return at(largestFitting((step) => fitsInPhoto(at(step), imageWidth, imageHeight)));
}

/** Whether the point lies in the turned crop, edges included. */
export function turnedContains(point: ImagePoint, crop: CropRect): boolean {
  const { u, v } = toCropFrame(point, crop);
  return u >= 0 && u <= crop.width && v >= 0 && v <= crop.height;
}

/** The photo position of the corner opposite the first one within `reach` of the point, as hitCorner tries them. */
export function turnedHitCorner(point: ImagePoint, crop: CropRect, reach: number): Anchor | null {
  const [topLeft, topRight, bottomLeft, bottomRight] = cropCorners(crop);
  const pairs: [ImagePoint, ImagePoint][] = [
    [topLeft, bottomRight],
    [bottomLeft, topRight],
    [topRight, bottomLeft],
    [bottomRight, topLeft],
  ];
  for (const [corner, opposite] of pairs) {
    if (Math.hypot(point.x - corner.x, point.y - corner.y) <= reach) return { anchorX: opposite.x, anchorY: opposite.y };
  }
  return null;
}

/**
 * The turned crop spanned from the anchor towards the pointer along its own edges at the aspect,
 * at least `minHeight` high, and no farther than it stays in the photo.
 */
export function turnedResize(
  pointer: ImagePoint,
  anchor: Anchor,
  crop: CropRect,
  aspect: number,
  minHeight: number,
  imageWidth: number,
  imageHeight: number,
): CropRect {
  const turn = ((crop.angle ?? 0) * Math.PI) / 180;
  const cos = Math.cos(turn);
  const sin = Math.sin(turn);
  const dx = pointer.x - anchor.anchorX;
  const dy = pointer.y - anchor.anchorY;
  // The pointer from the anchor along the crop's edges.
  const across = dx * cos + dy * sin;
  const down = -dx * sin + dy * cos;
  const height = Math.max(Math.abs(down), Math.abs(across) / aspect, minHeight);
  const width = height * aspect;
  const u = (across >= 0 ? width : -width) / 2;
  const v = (down >= 0 ? height : -height) / 2;
  const cx = anchor.anchorX + u * cos - v * sin;
  const cy = anchor.anchorY + u * sin + v * cos;
  const spanned = { ...crop, x: cx - width / 2, y: cy - height / 2, width, height };
  return limitTurned(crop, spanned, imageWidth, imageHeight);
}

/** The turned crop moved by the offset, sliding along an edge of the photo it meets. */
export function turnedMove(crop: CropRect, dx: number, dy: number, imageWidth: number, imageHeight: number): CropRect {
  const across = limitTurned(crop, { ...crop, x: crop.x + dx }, imageWidth, imageHeight);
  return limitTurned(across, { ...across, y: across.y + dy }, imageWidth, imageHeight);
}

/** The turned crop at `height` about its centre, no larger than stays in the photo. */
export function turnedZoom(crop: CropRect, height: number, aspect: number, imageWidth: number, imageHeight: number): CropRect {
  const width = height * aspect;
  const zoomed = { ...crop, x: crop.x + (crop.width - width) / 2, y: crop.y + (crop.height - height) / 2, width, height };
  return limitTurned(crop, zoomed, imageWidth, imageHeight);
}
