// Preparing every photo of the batch in the background: each is opened at the analysis's size,
// analysed, and left as its proposal with a thumbnail of its crop; its picture goes at once. One
// photo at a time (with the next one's open under way meanwhile while nobody is near), none
// started while the person or the foreground is busy; one under way gives the models up at its
// next call when they become busy, and goes on once they are quiet, so the photo on screen
// always comes first.

import { maxAnalysisSide } from '../analysis/analyzePhoto';
import { analyzeOnDevice } from './analysisThread';
import type { HeadRule } from '../analysis/framing';
import { nextTask } from '../analysis/modelTurns';
import type { AnalysisResult, CropRect, OutputSize, PhotoImage } from '../analysis/types';
import type { PhotoProposal } from '../batch/proposals';
import { mayOpenAhead, waitBeforeNextPhoto, type Activity } from './backgroundPause';
import { cropThumbnail } from './cropThumbnail';
import { openPhoto } from './photoPicture';
import { anyWaiting, nextToPrepare } from './preparationOrder';
import { failedProposal, proposalOfAnalysis } from './proposalUpdates';

/** The page as the background sees it. */
export interface BackgroundPage {
  /** The batch's proposals as they are now. */
  proposals(): readonly PhotoProposal[];
  path(index: number): string;
  /** The photo on screen, where the walk through the batch starts. */
  currentIndex(): number;
  /** Whether the foreground has the photo in hand: on screen, prepared ahead, or in its cache. */
  isForeground(index: number): boolean;
  activity(): Activity;
  output(): OutputSize;
  headRule(): HeadRule;
  /** Replaces the photo's proposal; only ever called for one still waiting. */
  record(index: number, proposal: PhotoProposal): void;
}

/** The side effects of preparing one photo; tests pass fakes. */
export interface BackgroundSteps {
  open(path: string): Promise<PhotoImage>;
  /** `pause` runs between the model calls, and throws `GaveWay` to give the models up. */
  analyze(image: PhotoImage, output: OutputSize, rule: HeadRule, pause: () => Promise<void>): Promise<AnalysisResult>;
  /** Draws the crop before it returns, so the picture may be closed straight after. */
  thumbnail(image: PhotoImage, crop: CropRect, aspect: number): Promise<string>;
  revoke(url: string): void;
  /** Settles once the models are set up, however that ended. */
  modelsSetUp(): Promise<void>;
  wait(ms: number): Promise<void>;
  /** Resolves after the events, frames and timers already queued. */
  nextTask(): Promise<void>;
  now(): number;
}

/** Raised between two model calls of a background analysis when the page is needed for something else. */
export class GaveWay extends Error {
  constructor() {
    super('the background gave the models up');
    this.name = 'GaveWay';
  }
}

/** The performance measure each photo the background finished with leaves, for tests and benchmarks. */
export const backgroundPreparedMeasure = 'snipwell:background-prepared';

/** How often the background looks again while the only photos left are the foreground's. */
export const foregroundRecheck = 250;

/**
 * The photo at the analysis's size: the host shrinks it while decoding, makes no screen picture,
 * and keeps no decode of it, which would push out the photo on screen's.
 */
export const openForAnalysis = (path: string) => openPhoto(path, { width: maxAnalysisSide, height: maxAnalysisSide }, false);

export const browserBackgroundSteps = (modelsSetUp: () => Promise<void>): BackgroundSteps => ({
  open: openForAnalysis,
  analyze: (image, output, rule, pause) => analyzeOnDevice(image, output, rule, pause),
  thumbnail: cropThumbnail,
  revoke: (url) => URL.revokeObjectURL(url),
  modelsSetUp,
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  nextTask,
  now: () => performance.now(),
});

interface Opening {
  index: number;
  path: string;
  run: number;
  picture: Promise<PhotoImage>;
}

export class BackgroundPreparation {
  readonly #page: BackgroundPage;
  readonly #steps: BackgroundSteps;
  /** Counts the restarts; work begun for an earlier batch or framing is thrown away. */
  #run = 0;
  #running = false;
  /** The next photo's open, begun while the photo before it is analysed. */
  #ahead: Opening | null = null;
  /** When the background last finished a photo, for its rest while the person is near. */
  #lastFinishedAt = -Infinity;

  constructor(page: BackgroundPage, steps: BackgroundSteps) {
    this.#page = page;
    this.#steps = steps;
  }

  /** Starts over for the batch and framing as they are now; what was under way is not recorded. */
  restart(): void {
    this.#run += 1;
    this.#dropAhead();
    if (!this.#running) void this.#walk();
  }

  /** Whether the background still has photos to go through. */
  get running(): boolean {
    return this.#running;
  }

  async #walk(): Promise<void> {
    this.#running = true;
    try {
      await this.#steps.modelsSetUp();
      while (anyWaiting(this.#page.proposals())) {
        await this.#quiet();
        const index = nextToPrepare(this.#page.proposals(), this.#page.currentIndex(), (at) => this.#page.isForeground(at));
        if (index !== null) {
          await this.#prepare(index, this.#run);
          this.#lastFinishedAt = this.#steps.now();
        } else {
          // The foreground has the rest in hand; should it let one go unprepared, it is taken here.
          await this.#steps.wait(foregroundRecheck);
        }
      }
    } finally {
      this.#running = false;
      this.#dropAhead();
    }
  }

  /** Settles once nobody needs the page: no key, pointer or photo shown lately, nothing prepared or saved. */
  async #quiet(): Promise<void> {
    for (;;) {
      const wait = waitBeforeNextPhoto(this.#page.activity(), this.#steps.now(), this.#lastFinishedAt);
      if (wait <= 0) return;
      await this.#steps.wait(wait);
    }
  }

  /** Whether a result for the photo may still be recorded: same run, and nobody recorded it meanwhile. */
  #stillWaiting(index: number, run: number): boolean {
    return run === this.#run && this.#page.proposals()[index]?.kind === 'waiting';
  }

  async #prepare(index: number, run: number): Promise<void> {
    const started = this.#steps.now();
    const path = this.#page.path(index);
    let image: PhotoImage;
    try {
      image = await this.#open(index, path, run);
    } catch (error) {
      if (this.#stillWaiting(index, run)) this.#finish(index, failedProposal(error), started);
      return;
    }
    const opened = this.#steps.now();
    const tries = { gaveWay: 0 };
    let thumbnail: Promise<string> | null = null;
    let proposal: PhotoProposal;
    try {
      if (!this.#stillWaiting(index, run)) return;
      if (mayOpenAhead(this.#page.activity(), this.#steps.now())) this.#openNext(index, run);
      const result = await this.#analyze(image, index, run, tries);
      if (result === null) return;
      const output = this.#page.output();
      proposal = proposalOfAnalysis(result, undefined, null);
      if (proposal.kind === 'prepared') thumbnail = this.#steps.thumbnail(image, proposal.crop, output.width / output.height);
    } catch (error) {
      proposal = failedProposal(error);
    } finally {
      image.picture.close();
    }
    const analysed = this.#steps.now();
    let url: string | null = null;
    try {
      url = thumbnail === null ? null : await thumbnail;
    } catch (error) {
      // The proposal stands without its small picture.
      console.error('thumbnail failed', error);
    }
    if (!this.#stillWaiting(index, run)) {
      if (url !== null) this.#steps.revoke(url);
      return;
    }
    if (proposal.kind === 'prepared') proposal = { ...proposal, thumbnail: url };
    this.#finish(index, proposal, started, { open: opened - started, analysis: analysed - opened, gaveWay: tries.gaveWay });
  }

  #finish(index: number, proposal: PhotoProposal, started: number, times: object = {}): void {
    this.#page.record(index, proposal);
    const reason = proposal.kind === 'failed' ? { reason: proposal.reason } : {};
    performance.measure(backgroundPreparedMeasure, { start: started, detail: { index, outcome: proposal.kind, ...reason, ...times } });
  }

  /**
   * The photo analysed, giving the models up whenever the page needs them and going on with the
   * same picture once it is quiet; null when the photo is no longer the background's to record.
   */
  async #analyze(image: PhotoImage, index: number, run: number, tries: { gaveWay: number }): Promise<AnalysisResult | null> {
    const giveWay = async () => {
      await this.#steps.nextTask();
      if (waitBeforeNextPhoto(this.#page.activity(), this.#steps.now()) > 0 || !this.#stillWaiting(index, run)) throw new GaveWay();
    };
    for (;;) {
      try {
        const result = await this.#steps.analyze(image, this.#page.output(), this.#page.headRule(), giveWay);
        return this.#stillWaiting(index, run) ? result : null;
      } catch (error) {
        if (!(error instanceof GaveWay)) throw error;
        tries.gaveWay += 1;
      }
      await this.#quiet();
      if (!this.#stillWaiting(index, run)) return null;
    }
  }

  /** The photo's picture: the open begun ahead when it was for this photo, else a new one. */
  #open(index: number, path: string, run: number): Promise<PhotoImage> {
    const ahead = this.#ahead;
    if (ahead !== null && ahead.index === index && ahead.path === path && ahead.run === run) {
      this.#ahead = null;
      return ahead.picture;
    }
    this.#dropAhead();
    return this.#steps.open(path);
  }

  /** Begins opening the photo likely next while this one is analysed: the host decodes it meanwhile. */
  #openNext(index: number, run: number): void {
    this.#dropAhead();
    const proposals = this.#page.proposals();
    const next = nextToPrepare(proposals, this.#page.currentIndex(), (at) => at === index || this.#page.isForeground(at));
    if (next === null) return;
    const path = this.#page.path(next);
    const picture = this.#steps.open(path);
    // A failure is recorded when the photo's turn comes.
    picture.catch(() => {});
    this.#ahead = { index: next, path, run, picture };
  }

  #dropAhead(): void {
    const ahead = this.#ahead;
    this.#ahead = null;
    ahead?.picture.then(
      (image) => image.picture.close(),
      () => {},
    );
  }
}
