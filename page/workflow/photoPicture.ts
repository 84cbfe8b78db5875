// A photo's picture for the crop view and the analysis: made by the host at the size the screen
// can show, upright and ready to draw, so the page never decodes a photo at full size.

import { maxAnalysisSide } from '../analysis/analyzePhoto';
import type { PhotoImage } from '../analysis/types';
import { previewPhoto } from '../host/hostBridge';

/** Larger pictures cost memory and time and show no more detail on any common screen. */
export const largestPictureSide = 2048;

/**
 * The longest side to ask for: the screen's longest side in device pixels, so the photo is sharp
 * even in a maximised window, but never less than the analysis works on nor more than the cap.
 */
export function pictureSide(screenWidth: number, screenHeight: number, pixelRatio: number): number {
  const screenSide = Math.ceil(Math.max(screenWidth, screenHeight) * (pixelRatio || 1));
  if (!Number.isFinite(screenSide)) return largestPictureSide;
  return Math.min(largestPictureSide, Math.max(maxAnalysisSide, screenSide));
}

/** The side for this display. */
export function screenPictureSide(): number {
  return pictureSide(window.screen.width, window.screen.height, window.devicePixelRatio);
}

/** The photo file's picture, already decoded: drawing it later costs no decode. */
export async function openPhoto(path: string, side: number = screenPictureSide()): Promise<PhotoImage> {
  const preview = await previewPhoto(path, side);
  const picture = await createImageBitmap(new ImageData(preview.pixels, preview.width, preview.height));
  return { picture, width: preview.photoWidth, height: preview.photoHeight };
}
