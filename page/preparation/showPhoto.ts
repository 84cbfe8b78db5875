// Showing a photo of the batch: made current at once, applied once the cache has prepared it,
// unless the user has moved on; then the next photo is prepared ahead and those below let go.

import type { CropRect } from '../crop/cropRect';
import type { PhotoImage } from '../analysis/types';
import type { PhotoFacts } from '../checks/photoFacts';
import { photoFailureMessage } from '../host/failureText';
import type { PhotoCache } from './photoCache';
import { PhotoLeft } from './preparationSlots';

/** What showing a photo puts on the page, in the order it is applied. */
export interface ShownPhoto {
  faceFound: boolean;
  /** What the checks read of the photo; each crop is checked against them. */
  facts: PhotoFacts | null;
  /** Why the proposed crop needs a look; empty when it is sure. */
  doubts: readonly string[];
  /** The crop shown: the analysis's, or the person's own from an earlier visit. */
  crop: CropRect;
  /** The analysis's crop, which R brings back. */
  proposedCrop: CropRect;
  name: string;
  image: PhotoImage;
}

/** The page as showing a photo sees it. */
export interface PhotoScreen {
  getCurrentIndex(): number;
  setCurrentIndex(index: number): void;
  /** Takes the image off screen, which brings up "Loading photo…". */
  clearImage(): void;
  /** Shows why the current photo could not be opened, in place of "Loading photo…". */
  fail(message: string): void;
  photoCount(): number;
  /** The name the field shows for the photo, worked out when it is applied. */
  proposedName(index: number): string;
  /** The crop to show the photo with, given the analysis's: a crop the person set on it is kept. */
  cropToShow(index: number, analysed: CropRect): CropRect;
  /** Sets face flag, crop, name and last the image, which brings up the crop view. */
  apply(photo: ShownPhoto): void;
}

/**
 * Makes the photo at the index current and applies it once prepared, unless the user has moved
 * on meanwhile or the cache was cleared (a new batch, new settings); then prepares the next photo
 * ahead and lets go of those below.
 */
export async function showPhoto(index: number, cache: PhotoCache, screen: PhotoScreen): Promise<void> {
  screen.setCurrentIndex(index);
  screen.clearImage();
  const generation = cache.generation;
  const stillWanted = () => cache.generation === generation && screen.getCurrentIndex() === index;
  // A photo prepared ahead is applied in this same turn, so the crop view goes from one photo to
  // the next without "Loading photo…" in between, and without being built anew.
  let result = cache.finished(index);
  while (result === undefined) {
    try {
      result = await cache.prepare(index);
      break;
    } catch (error) {
      // Left and come back to before its preparation noticed: it is prepared again.
      if (error instanceof PhotoLeft && stillWanted() && cache.wants(index)) continue;
      // The keys still skip the photo or move on.
      if (stillWanted() && !(error instanceof PhotoLeft)) screen.fail(photoFailureMessage(error));
      return;
    }
  }
  if (!stillWanted()) return;
  screen.apply({
    faceFound: result.faceFound,
    facts: result.facts,
    doubts: result.doubts,
    crop: screen.cropToShow(index, result.crop),
    proposedCrop: result.crop,
    name: screen.proposedName(index),
    image: result.image,
  });
  if (index + 1 < screen.photoCount()) void cache.prepare(index + 1);
  cache.evictBelow(index);
}
