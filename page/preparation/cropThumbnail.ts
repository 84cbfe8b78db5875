// The small picture of a photo's crop that the batch's overview shows: drawn from whatever
// picture of the photo is at hand and kept as a JPEG behind an object URL, a few kilobytes each,
// so a batch of hundreds holds no decoded picture per photo.

import type { PhotoImage } from '../analysis/types';
import type { CropRect } from '../crop/cropRect';
import { withoutColourProfile } from './jpegColourProfile';

/** The thumbnail's longer side, in pixels: 120 × 160 for the ID card's 3 : 4. */
export const thumbnailSide = 160;
/** Plenty for a picture this small; a thumbnail stays about 5 kB. */
export const thumbnailQuality = 0.85;

/** The thumbnail's size at the output's aspect (width ÷ height), its longer side `thumbnailSide`. */
export function thumbnailSize(aspect: number): { width: number; height: number } {
  const safe = Number.isFinite(aspect) && aspect > 0 ? aspect : 3 / 4;
  return safe <= 1
    ? { width: Math.max(1, Math.round(thumbnailSide * safe)), height: thumbnailSide }
    : { width: thumbnailSide, height: Math.max(1, Math.round(thumbnailSide / safe)) };
}

/** The crop, given in the photo's pixels, in the pixels of a smaller picture of the same photo. */
export function cropInPicture(crop: CropRect, photo: { width: number; height: number }, picture: { width: number; height: number }): CropRect {
  const kx = picture.width / photo.width;
  const ky = picture.height / photo.height;
  return { x: crop.x * kx, y: crop.y * ky, width: crop.width * kx, height: crop.height * ky };
}

/**
 * A thumbnail of the crop as an object URL, whose owner revokes it. The crop is drawn before this
 * returns, so the caller may close the picture straight after the call; only the encoding is
 * waited for.
 */
export function cropThumbnail(image: PhotoImage, crop: CropRect, aspect: number): Promise<string> {
  const { width, height } = thumbnailSize(aspect);
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (context === null) return Promise.reject(new Error('2d canvas unavailable'));
  // What lies outside the photo shows white, as in the saved photo.
  context.fillStyle = '#fff';
  context.fillRect(0, 0, width, height);
  context.imageSmoothingQuality = 'high';
  const source = cropInPicture(crop, image, image.picture);
  context.drawImage(image.picture, source.x, source.y, source.width, source.height, 0, 0, width, height);
  return thumbnailUrl(canvas);
}

/** The canvas as a thumbnail's JPEG behind an object URL, with nothing in it that slows its drawing. */
export async function thumbnailUrl(canvas: OffscreenCanvas): Promise<string> {
  const encoded = await canvas.convertToBlob({ type: 'image/jpeg', quality: thumbnailQuality });
  const bytes = withoutColourProfile(new Uint8Array(await encoded.arrayBuffer()));
  return URL.createObjectURL(new Blob([bytes], { type: 'image/jpeg' }));
}
