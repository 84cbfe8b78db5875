// Preparing photos for the crop view: opening their pictures upright and analysing them, with a
// look-ahead of one photo and the release of decoded images once they are left behind.

import { analyzePhoto } from '../analysis/analyzePhoto';
import { idCardHead, type HeadRule } from '../analysis/framing';
import type { CropRect } from '../crop/cropRect';
import type { AnalysisResult, FaceFacts, PhotoImage } from '../analysis/types';
import { photoFailureMessage } from '../host/failureText';
import { openPhotoOrEarly } from './openedEarly';
import { PhotoLeft, PreparationSlots } from './preparationSlots';

/**
 * Makes the analysed photo of one batch index; between its steps it asks whether the photo is
 * still wanted and stops with `PhotoLeft` when it is not.
 */
export type PhotoPreparation = (index: number, stillWanted: () => boolean) => Promise<AnalysisResult>;

/** The current photo and one ahead: more at once would only slow the one the user waits for. */
const preparationsAtOnce = 2;

export interface PhotoCacheOptions {
  /** Whether the image is the one the page shows now; such an image is never released. */
  isOnScreen: (image: PhotoImage) => boolean;
  /** Whether the page still wants the photo at the index (the current one or the next); all when left out. */
  isWanted?: (index: number) => boolean;
  release?: (image: PhotoImage) => void;
  /** Runs a release after the current code has returned to the event loop. */
  defer?: (task: () => void) => void;
}

const ignore = () => {};

/**
 * Pending analyses by batch index. An entry stays, finished or failed, until it is evicted or
 * the cache is cleared, so a photo is read and analysed once per entry; an entry leaves the map
 * once, which is what releases its image at most once. A photo left before it was prepared
 * leaves no entry behind.
 */
export class PhotoCache {
  readonly #entries = new Map<number, Promise<AnalysisResult>>();
  /** The entries that have finished well, by index, for as long as they are in `#entries`. */
  readonly #finished = new Map<number, AnalysisResult>();
  readonly #prepare: PhotoPreparation;
  readonly #slots = new PreparationSlots(preparationsAtOnce);
  readonly #isWanted: (index: number) => boolean;
  readonly #isOnScreen: (image: PhotoImage) => boolean;
  readonly #release: (image: PhotoImage) => void;
  readonly #defer: (task: () => void) => void;
  #generation = 0;

  constructor(prepare: PhotoPreparation, options: PhotoCacheOptions) {
    this.#prepare = prepare;
    this.#isWanted = options.isWanted ?? (() => true);
    this.#isOnScreen = options.isOnScreen;
    this.#release = options.release ?? ((image) => image.picture.close());
    this.#defer = options.defer ?? ((task) => setTimeout(task, 0));
  }

  /** Counts the clears; a result prepared before a clear belongs to an earlier batch or settings. */
  get generation(): number {
    return this.#generation;
  }

  /** The entry for the index, started now when there is none; never waits. */
  prepare(index: number): Promise<AnalysisResult> {
    let entry = this.#entries.get(index);
    if (entry === undefined) {
      const generation = this.#generation;
      const stillWanted = () => this.#generation === generation && this.#isWanted(index);
      const started = this.#slots.run(() => this.#prepare(index, stillWanted), stillWanted);
      entry = started;
      // A look-ahead that fails is only noticed when its photo is shown; a photo left unprepared
      // is prepared anew when it is shown again.
      started.then(
        (result) => {
          if (this.#entries.get(index) === started) this.#finished.set(index, result);
        },
        (error) => {
          if (error instanceof PhotoLeft && this.#entries.get(index) === started) this.#entries.delete(index);
        },
      );
      this.#entries.set(index, entry);
    }
    return entry;
  }

  /** The result for the index when its entry has already finished well, so it can be shown at once. */
  finished(index: number): AnalysisResult | undefined {
    return this.#finished.get(index);
  }

  /** Whether a preparation of the photo at the index would run now. */
  wants(index: number): boolean {
    return this.#isWanted(index);
  }

  /** Drops the entries below the index; each image goes as soon as its entry has finished. */
  evictBelow(index: number): void {
    for (const [entryIndex, entry] of this.#entries) {
      if (entryIndex >= index) continue;
      this.#entries.delete(entryIndex);
      this.#finished.delete(entryIndex);
      entry.then((result) => this.#releaseImage(result.image), ignore);
    }
  }

  /**
   * Empties the cache at once. The images go later, once the running code has returned to the
   * event loop, so that a caller that shows a photo straight after has taken the old one off screen.
   */
  clear(): void {
    const taken = [...this.#entries.values()];
    this.#entries.clear();
    this.#finished.clear();
    this.#generation += 1;
    for (const entry of taken) {
      entry.then((result) => this.#defer(() => this.#releaseImage(result.image)), ignore);
    }
  }

  #releaseImage(image: PhotoImage): void {
    if (!this.#isOnScreen(image)) this.#release(image);
  }
}

/** What showing a photo puts on the page, in the order it is applied. */
export interface ShownPhoto {
  faceFound: boolean;
  faces: FaceFacts | null;
  crop: CropRect;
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
    faces: result.faces,
    crop: result.crop,
    name: screen.proposedName(index),
    image: result.image,
  });
  if (index + 1 < screen.photoCount()) void cache.prepare(index + 1);
  cache.evictBelow(index);
}

/** The name field for a photo: its last output's name when it was saved, else a fresh proposal. */
export function shownName(entry: { fileName: string; savedAs: string | null }, propose: (fileName: string) => string): string {
  if (entry.savedAs !== null) return entry.savedAs.endsWith('.jpg') ? entry.savedAs.slice(0, -'.jpg'.length) : entry.savedAs;
  return propose(entry.fileName);
}

/** The page's fields that showing a photo reads and sets. */
export interface PhotoFields {
  readonly photos: readonly { fileName: string; savedAs: string | null }[];
  currentIndex: number;
  image: PhotoImage | null;
  crop: CropRect;
  /** The crop the analysis proposed for the photo on screen, which R brings back. */
  proposedCrop: CropRect;
  faceFound: boolean;
  /** What the analysis saw of the faces in the photo on screen. */
  faces: FaceFacts | null;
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
      page.faces = photo.faces;
      page.crop = photo.crop;
      page.proposedCrop = photo.crop;
      page.name = photo.name;
      page.image = photo.image;
    },
  };
}

/** The performance measure each finished preparation leaves, for the benchmarks. */
export const photoPreparedMeasure = 'snipwell:photo-prepared';

/**
 * Opens and analyses one photo; the analysis waits until the models are set up. Between the steps
 * it stops once the photo is no longer wanted. The aspect and the head's place are taken when the
 * analysis begins, so a settings change made while the file loads is followed.
 */
export async function preparePhoto(
  path: string,
  aspect: () => number,
  modelsSetUp: Promise<void> = Promise.resolve(),
  stillWanted: () => boolean = () => true,
  open: (path: string) => Promise<PhotoImage> = openPhotoOrEarly,
  headRule: () => HeadRule = () => idCardHead,
): Promise<AnalysisResult> {
  const checkWanted = () => {
    if (!stillWanted()) throw new PhotoLeft();
  };
  const started = performance.now();
  const image = await open(path);
  try {
    const opened = performance.now();
    checkWanted();
    await modelsSetUp;
    checkWanted();
    const analysisStarted = performance.now();
    const result = await analyzePhoto(image, aspect(), undefined, headRule());
    // For the benchmarks: how long the preparation took, and its open and its analysis.
    performance.measure(photoPreparedMeasure, {
      start: started,
      detail: { open: opened - started, analysis: performance.now() - analysisStarted },
    });
    return result;
  } catch (error) {
    // No entry will ever own this image, so it goes now.
    image.picture.close();
    throw error;
  }
}
