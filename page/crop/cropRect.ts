// The crop rectangle and the rules that keep it inside the photo, shared by the analysis, the
// editor, the output and the checks. Pure; imports nothing of the page.

/**
 * A crop rectangle in source-image pixels; fractional values are kept as they are. A turned crop
 * is the rectangle turned about its centre by `angle` degrees, clockwise on screen; absent is 0,
 * upright.
 */
export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
  angle?: number;
}

/** Height of the largest rectangle of the aspect that fits in the image. */
export function maxCropHeight(aspect: number, imageWidth: number, imageHeight: number): number {
  return Math.min(imageHeight, imageWidth / aspect);
}

/** The largest crop of the aspect, centred in both directions. */
export function defaultCrop(aspect: number, imageWidth: number, imageHeight: number): CropRect {
  const height = maxCropHeight(aspect, imageWidth, imageHeight);
  const width = height * aspect;
  return { x: (imageWidth - width) / 2, y: (imageHeight - height) / 2, width, height };
}

/**
 * Moves the rectangle inside the image without resizing it. The raise to 0 comes before the cap,
 * so an oversized rectangle ends flush with the right or bottom edge. Other fields are kept.
 */
export function clampCrop<T extends CropRect>(rect: T, imageWidth: number, imageHeight: number): T {
  return {
    ...rect,
    x: Math.min(Math.max(rect.x, 0), imageWidth - rect.width),
    y: Math.min(Math.max(rect.y, 0), imageHeight - rect.height),
  };
}
