// The batch's proposals kept up to date for the page: the background's walk through the batch,
// the foreground's analyses of the photos shown, the person's crops, and a new batch or framing.
// The page hands its fields over as callbacks and stays the one writer of its batch.

import type { HeadRule } from '../analysis/framing';
import type { AnalysisResult, CropRect, OutputSize, PhotoImage } from '../analysis/types';
import { waitingProposals, type PhotoProposal } from '../batch/proposals';
import { noActivity } from './backgroundPause';
import { BackgroundPreparation, browserBackgroundSteps, type BackgroundSteps } from './backgroundPreparation';
import { cropThumbnail } from './cropThumbnail';
import type { PhotoCache } from './photoCache';
import { PhotoLeft } from './preparationSlots';
import { framingOfProposals, proposalsForNewFraming, sameAspect, sameFraming, type ProposalFraming } from './proposalUpdates';
import { ProposalWriter, type ThumbnailMaker } from './proposalWriter';

/** The page's fields as the batch's preparation reads and writes them. */
export interface BatchPreparationPage {
  proposals(): readonly PhotoProposal[];
  setProposals(proposals: readonly PhotoProposal[]): void;
  path(index: number): string;
  currentIndex(): number;
  imageOnScreen(): PhotoImage | null;
  saving(): boolean;
  output(): OutputSize;
  headRule(): HeadRule;
  /** Settles once the models are set up, however that ended. */
  modelsSetUp(): Promise<void>;
}

const browserThumbnails: ThumbnailMaker = { make: cropThumbnail, revoke: (url) => URL.revokeObjectURL(url) };

export class BatchPreparation {
  readonly #page: BatchPreparationPage;
  readonly #cache: PhotoCache;
  readonly #proposals: ProposalWriter;
  readonly #background: BackgroundPreparation;
  readonly #now: () => number;
  /** The person's last key, pointer or wheel event, and when a photo last came on screen. */
  #lastInputAt = noActivity.lastInputAt;
  #lastShownAt = noActivity.lastShownAt;
  /** The framing the proposals were made for; another one prepares them again. */
  #framing: ProposalFraming | null = null;

  constructor(
    page: BatchPreparationPage,
    cache: PhotoCache,
    steps: BackgroundSteps = browserBackgroundSteps(() => page.modelsSetUp()),
    thumbnails: ThumbnailMaker = browserThumbnails,
  ) {
    this.#page = page;
    this.#cache = cache;
    this.#now = steps.now;
    const aspect = () => page.output().width / page.output().height;
    this.#proposals = new ProposalWriter(
      { proposals: page.proposals, setProposals: page.setProposals, aspect, isOnScreen: (image) => image === page.imageOnScreen() },
      thumbnails,
    );
    this.#background = new BackgroundPreparation(
      {
        proposals: page.proposals,
        path: page.path,
        currentIndex: page.currentIndex,
        // The photo on screen and its look-ahead, once the foreground has begun on them; a photo
        // that could not be opened starts no look-ahead, and its next one is then the background's.
        isForeground: (index) => cache.has(index),
        activity: () => ({
          lastInputAt: this.#lastInputAt,
          lastShownAt: this.#lastShownAt,
          foregroundPreparing: cache.underWay > 0,
          saving: page.saving(),
        }),
        output: page.output,
        headRule: page.headRule,
        record: (index, proposal) => this.#proposals.record(index, proposal),
      },
      steps,
    );
  }

  /** A batch of `count` photos, all waiting; the background starts on them. */
  startBatch(count: number): void {
    this.#proposals.replaceAll(waitingProposals(count));
    this.#restart();
  }

  /**
   * The settings were saved. Crops follow the aspect and the head rule: when either changed, the
   * batch is prepared again, keeping the crops the person set while the aspect is the same.
   */
  settingsSaved(): void {
    const framing = this.#framingNow();
    if (this.#page.proposals().length === 0 || sameFraming(framing, this.#framing)) return;
    const aspectKept = this.#framing !== null && sameAspect(framing.aspect, this.#framing.aspect);
    this.#proposals.replaceAll(proposalsForNewFraming(this.#page.proposals(), aspectKept));
    this.#restart();
  }

  /**
   * The foreground's preparation of a photo for the editor: once it ends, what the editor will show
   * is the photo's proposal. Gives the same preparation back.
   */
  followForeground(index: number, prepared: Promise<AnalysisResult>): Promise<AnalysisResult> {
    const generation = this.#cache.generation;
    const current = () => generation === this.#cache.generation;
    prepared.then(
      (result) => {
        if (current()) this.#proposals.recordAnalysis(index, result);
      },
      (error) => {
        if (current() && !(error instanceof PhotoLeft)) this.#proposals.recordFailure(index, error);
      },
    );
    return prepared;
  }

  /** The crop on screen of the photo at the index changed, against the analysis's crop. */
  cropOnScreen(index: number, crop: CropRect, proposed: CropRect): void {
    const image = this.#page.imageOnScreen();
    if (image !== null) this.#proposals.cropOnScreen(index, crop, proposed, image);
  }

  /** A photo is about to be shown: the thumbnail of a crop just set is drawn while its picture is open. */
  photoLeaving(): void {
    this.#proposals.flush();
    this.#lastShownAt = this.#now();
  }

  /** A photo was shown, or failed to be: the background holds off for a moment. */
  photoShown(): void {
    this.#lastShownAt = this.#now();
  }

  /** A key, pointer or wheel event anywhere on the page: the background holds off for a moment. */
  noteInput(): void {
    this.#lastInputAt = this.#now();
  }

  #framingNow(): ProposalFraming {
    const output = this.#page.output();
    return framingOfProposals(output.width / output.height, this.#page.headRule());
  }

  #restart(): void {
    this.#framing = this.#framingNow();
    this.#background.restart();
  }
}
