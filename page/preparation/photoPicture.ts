// A photo's picture for the crop view and the analysis: made by the host at the size the screen
// can show, upright and ready to draw, so the page never decodes a photo at full size.

import { maxAnalysisSide } from '../analysis/analyzePhoto';
import type { PhotoImage } from '../analysis/types';
import { freeBuffer } from '../analysis/freeBuffer';
import { previewPhoto } from '../host/hostBridge';

/** Larger pictures cost memory and time and show no more detail on any common screen. */
export const largestPictureSide = 2048;

/** The size a photo's picture fits into. */
export interface PictureBox {
  width: number;
  height: number;
}

/**
 * The screen in device pixels, so a photo is sharp even in a maximised window; each side at least
 * the analysis side, so the analysis never works on less than before, and at most the cap.
 */
export function pictureBox(screenWidth: number, screenHeight: number, pixelRatio: number): PictureBox {
  const side = (screenSide: number) => {
    const pixels = Math.ceil(screenSide * (pixelRatio || 1));
    return Number.isFinite(pixels) ? Math.min(largestPictureSide, Math.max(maxAnalysisSide, pixels)) : largestPictureSide;
  };
  return { width: side(screenWidth), height: side(screenHeight) };
}

/** The box for this display. */
export function screenPictureBox(): PictureBox {
  return pictureBox(window.screen.width, window.screen.height, window.devicePixelRatio);
}

/**
 * The photo file's picture, already decoded: drawing it later costs no decode. `keepDecode` false
 * asks the host not to keep its decode for the output (see previewPhoto).
 */
export async function openPhoto(path: string, box: PictureBox = screenPictureBox(), keepDecode = true): Promise<PhotoImage> {
  const preview = await previewPhoto(path, box.width, box.height, keepDecode);
  try {
    const picture = await createImageBitmap(new ImageData(preview.pixels, preview.width, preview.height));
    return { picture, width: preview.photoWidth, height: preview.photoHeight };
  } finally {
    // The bitmap holds its own copy. Detaching the pixels frees them now rather than at the next
    // garbage collection, which lets a quick walk pile up several megabytes per photo.
    freeBuffer(preview.pixels.buffer);
  }
}
