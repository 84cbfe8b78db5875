// Preparing photos for the crop view: opening their pictures upright and analysing them, with a
// look-ahead of one photo and the release of decoded images once they are left behind.

import { analyzeOnDevice } from './analysisThread';
import { idCardHead, type HeadRule } from '../analysis/framing';
import type { AnalysisResult, OutputSize, PhotoImage } from '../analysis/types';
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
  /** Preparations begun and not yet ended, also of entries evicted or cleared meanwhile. */
  #underWay = 0;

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
      this.#underWay += 1;
      const ended = () => {
        this.#underWay -= 1;
      };
      started.then(ended, ended);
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

  /** Whether the cache has an entry for the index, under way, finished or failed. */
  has(index: number): boolean {
    return this.#entries.has(index);
  }

  /** How many preparations are under way; the background waits while any is. */
  get underWay(): number {
    return this.#underWay;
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

/** The performance measure each finished preparation leaves, for the benchmarks. */
export const photoPreparedMeasure = 'snipwell:photo-prepared';

/**
 * Opens and analyses one photo; the analysis waits until the models are set up. Between the steps
 * it stops once the photo is no longer wanted. The output size and the head's place are taken when
 * the analysis begins, so a settings change made while the file loads is followed.
 */
export async function preparePhoto(
  path: string,
  output: () => OutputSize,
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
    const result = await analyzeOnDevice(image, output(), headRule());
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
