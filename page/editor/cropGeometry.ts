// Crop editor geometry. Crops, hit tests and drags are in image pixels; pointer positions and
// drawing are in CSS pixels of the stage; the backing store is in device pixels.
import { clampCrop, maxCropHeight } from '../crop/cropRect';
import type { CropRect } from '../crop/cropRect';
import { turnedContains, turnedHitCorner, turnedMove, turnedResize, turnedZoom } from './turnedCropGeometry';

/** Smallest crop height a corner drag or the wheel shrinks to, in image pixels. */
export const minCropHeight = 80;
/** How near a corner a press must land to grab it, in CSS pixels whatever the zoom. */
export const handleRadius = 14;
/** Height factor of one wheel event, however far the wheel turned. */
export const zoomStep = 1.05;

/** Where the photo sits on the stage: CSS pixels per image pixel and the photo's top-left corner. */
export interface ViewFit {
  scale: number;
  offsetX: number;
  offsetY: number;
}

export interface ImagePoint {
  x: number;
  y: number;
}

/** The crop corner that stays fixed while the opposite one is dragged. */
export interface Anchor {
  anchorX: number;
  anchorY: number;
}

/** The drag under way: moving with the pointer's grab offset, or resizing about an anchor. */
export type DragState = { kind: 'move'; grabX: number; grabY: number } | ({ kind: 'resize' } & Anchor) | null;

/** Room around the photo on the stage, so handles on a crop at the photo's edge show whole. */
export const photoMargin = 8;

/**
 * The whole photo, centred and as large as fits with `margin` CSS pixels free on every side; a
 * stage without area gives scale 0.
 */
export function fitImage(
  stageWidth: number,
  stageHeight: number,
  imageWidth: number,
  imageHeight: number,
  margin = 0,
): ViewFit {
  const room = (size: number) => Math.max(0, size - 2 * margin);
  const fitted = Math.min(room(stageWidth) / imageWidth, room(stageHeight) / imageHeight);
  const scale = Number.isFinite(fitted) ? fitted : 0;
  return {
    scale,
    offsetX: (stageWidth - imageWidth * scale) / 2,
    offsetY: (stageHeight - imageHeight * scale) / 2,
  };
}

/** A stage position mapped into image pixels; points beyond the photo stay outside it. */
export function toImagePoint(px: number, py: number, fit: ViewFit): ImagePoint {
  return { x: (px - fit.offsetX) / fit.scale, y: (py - fit.offsetY) / fit.scale };
}

/**
 * The anchor opposite the first corner within reach of the point, trying top-left, bottom-left,
 * top-right, bottom-right, so a crop too small on screen still resolves to one corner.
 */
export function hitCorner(point: ImagePoint, crop: CropRect, scale: number): Anchor | null {
  const reach = handleRadius / scale;
  if (crop.angle) return turnedHitCorner(point, crop, reach);
  const left = crop.x;
  const top = crop.y;
  const right = crop.x + crop.width;
  const bottom = crop.y + crop.height;
  const corners: [number, number, Anchor][] = [
    [left, top, { anchorX: right, anchorY: bottom }],
    [left, bottom, { anchorX: right, anchorY: top }],
    [right, top, { anchorX: left, anchorY: bottom }],
    [right, bottom, { anchorX: left, anchorY: top }],
  ];
  for (const [cornerX, cornerY, anchor] of corners) {
    if (Math.hypot(point.x - cornerX, point.y - cornerY) <= reach) return anchor;
  }
  return null;
}

/** Whether the point lies in the crop, edges included. */
export function containsPoint(point: ImagePoint, crop: CropRect): boolean {
  if (crop.angle) return turnedContains(point, crop);
  return point.x >= crop.x && point.x <= crop.x + crop.width && point.y >= crop.y && point.y <= crop.y + crop.height;
}

/**
 * The crop spanned from the anchor towards the pointer at the aspect: at least as far as the
 * pointer and `minCropHeight`, at most the room up to the photo's edge, which wins over the minimum.
 * It lies inside the photo by construction. A turned `crop` is spanned along its own edges.
 */
export function resizeFromAnchor(
  pointer: ImagePoint,
  anchor: Anchor,
  aspect: number,
  imageWidth: number,
  imageHeight: number,
  crop?: CropRect,
): CropRect {
  if (crop?.angle) return turnedResize(pointer, anchor, crop, aspect, minCropHeight, imageWidth, imageHeight);
  const rightward = pointer.x >= anchor.anchorX;
  const downward = pointer.y >= anchor.anchorY;
  const roomAcross = rightward ? imageWidth - anchor.anchorX : anchor.anchorX;
  const roomDown = downward ? imageHeight - anchor.anchorY : anchor.anchorY;
  const wanted = Math.max(
    Math.abs(pointer.y - anchor.anchorY),
    Math.abs(pointer.x - anchor.anchorX) / aspect,
    minCropHeight,
  );
  const height = Math.min(wanted, roomDown, roomAcross / aspect);
  const width = height * aspect;
  return {
    x: rightward ? anchor.anchorX : anchor.anchorX - width,
    y: downward ? anchor.anchorY : anchor.anchorY - height,
    width,
    height,
  };
}

/**
 * One wheel step about the crop's centre: smaller when the wheel turns away from the user, larger
 * otherwise (a sideways-only event included), between `minCropHeight` and the largest crop that fits.
 */
export function zoomCrop(
  crop: CropRect,
  deltaY: number,
  aspect: number,
  imageWidth: number,
  imageHeight: number,
): CropRect {
  const factor = deltaY < 0 ? 1 / zoomStep : zoomStep;
  const height = Math.min(Math.max(crop.height * factor, minCropHeight), maxCropHeight(aspect, imageWidth, imageHeight));
  if (crop.angle) return turnedZoom(crop, height, aspect, imageWidth, imageHeight);
  const width = height * aspect;
  return clampCrop(
    { x: crop.x + (crop.width - width) / 2, y: crop.y + (crop.height - height) / 2, width, height },
    imageWidth,
    imageHeight,
  );
}

/** The crop moved so the grabbed point stays under the pointer, kept inside the photo. */
export function moveCrop(
  crop: CropRect,
  pointer: ImagePoint,
  grabX: number,
  grabY: number,
  imageWidth: number,
  imageHeight: number,
): CropRect {
  if (crop.angle) return turnedMove(crop, pointer.x - grabX - crop.x, pointer.y - grabY - crop.y, imageWidth, imageHeight);
  return clampCrop(
    { x: pointer.x - grabX, y: pointer.y - grabY, width: crop.width, height: crop.height },
    imageWidth,
    imageHeight,
  );
}

/** Device pixels of the backing store for a stage in CSS pixels, halves rounded up. */
export function backingStoreSize(
  stageWidth: number,
  stageHeight: number,
  pixelRatio: number,
): { width: number; height: number } {
  return { width: Math.round(stageWidth * pixelRatio), height: Math.round(stageHeight * pixelRatio) };
}
