// The page's own fields as the screen that showing a photo writes to.

import type { CropRect } from '../crop/cropRect';
import type { PhotoImage } from '../analysis/types';
import type { PhotoFacts } from '../checks/photoFacts';
import { shownName } from '../naming/shownName';
import type { PhotoProposal } from '../batch/proposals';
import { cropToShow } from '../preparation/proposalUpdates';
import type { PhotoScreen } from '../preparation/showPhoto';

/** The page's fields that showing a photo reads and sets. */
export interface PhotoFields {
  readonly photos: readonly { fileName: string; savedAs: string | null }[];
  /** What is known of each photo; a crop the person set there is shown again. */
  readonly batch: { readonly proposals: readonly PhotoProposal[] };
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
    cropToShow: (index, analysed) => cropToShow(page.batch.proposals[index], analysed),
    apply: (photo) => {
      page.faceFound = photo.faceFound;
      page.facts = photo.facts;
      page.doubts = photo.doubts;
      page.crop = photo.crop;
      page.proposedCrop = photo.proposedCrop;
      page.name = photo.name;
      page.image = photo.image;
    },
  };
}
