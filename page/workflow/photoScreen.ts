// The page's own fields as the screen that showing a photo writes to.

import type { CropRect } from '../crop/cropRect';
import type { PhotoImage } from '../analysis/types';
import type { PhotoFacts } from '../checks/photoFacts';
import { shownName } from '../naming/shownName';
import type { PhotoScreen } from '../preparation/showPhoto';

/** The page's fields that showing a photo reads and sets. */
export interface PhotoFields {
  readonly photos: readonly { fileName: string; savedAs: string | null }[];
  currentIndex: number;
  image: PhotoImage | null;
  crop: CropRect;
  /** The crop the analysis proposed for the photo on screen, which R brings back. */
  proposedCrop: CropRect;
  faceFound: boolean;
  /** What the photo checks read of the photo on screen. */
  facts: PhotoFacts | null;
  /** Why the proposed crop of the photo on screen needs a look. */
  doubts: readonly string[];
  name: string;
  /** Why the photo at `currentIndex` could not be opened. */
  photoFailure: string | null;
  /** Why the last save failed; a move takes it away. */
  saveFailure: string | null;
}

/**
 * A `PhotoScreen` over the page's own fields; `propose` gives the name for a source file name
 * under the settings in force when a photo is applied.
 */
export function photoScreenOf(page: PhotoFields, propose: (fileName: string) => string): PhotoScreen {
  return {
    getCurrentIndex: () => page.currentIndex,
    setCurrentIndex: (index) => {
      page.currentIndex = index;
    },
    clearImage: () => {
      page.image = null;
      page.photoFailure = null;
      page.saveFailure = null;
    },
    fail: (message) => {
      page.photoFailure = message;
    },
    photoCount: () => page.photos.length,
    proposedName: (index) => shownName(page.photos[index], propose),
    apply: (photo) => {
      page.faceFound = photo.faceFound;
      page.facts = photo.facts;
      page.doubts = photo.doubts;
      page.crop = photo.crop;
      page.proposedCrop = photo.crop;
      page.name = photo.name;
      page.image = photo.image;
    },
  };
}
