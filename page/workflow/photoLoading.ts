// Bringing a photo of the batch on screen. For now a photo is only made current and stays
// "Loading photo…"; reading, decoding, analysing and the look-ahead cache fill this module in.

import type { CropRect } from '../analysis/types';
import type { PhotoEntry } from './batch';

/** The fields of the page that showing a photo sets. */
export interface PhotoView {
  readonly photos: readonly PhotoEntry[];
  currentIndex: number;
  /** The decoded photo on screen; null while one loads. */
  image: ImageBitmap | null;
  crop: CropRect;
  faceFound: boolean;
  name: string;
}

/** The look-ahead cache of prepared photos, keyed by batch index. */
export interface PhotoCache {
  /** Drops every prepared photo, so the next one shown is read and analysed afresh. */
  clear(): void;
}

export function createPhotoCache(): PhotoCache {
  // Nothing is prepared ahead yet, so there is nothing to drop.
  return { clear() {} };
}

/** Makes the photo at index the current one; the header follows at once, the image when loaded. */
export async function showPhoto(view: PhotoView, _cache: PhotoCache, index: number): Promise<void> {
  view.currentIndex = index;
  view.image = null;
}
