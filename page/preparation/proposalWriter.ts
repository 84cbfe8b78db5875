// The one way the batch's proposals change: the foreground's and the background's analyses, the
// person's crop, and a new batch or framing all pass through here. It owns the thumbnails' object
// URLs, so each is let go as soon as no proposal holds it, and memory stays flat over a batch.

import type { AnalysisResult, CropRect, PhotoImage } from '../analysis/types';
import { withProposal, type PhotoProposal } from '../batch/proposals';
import { failedProposal, proposalOfAnalysis, thumbnailsDropped, withCropOnScreen, withThumbnail } from './proposalUpdates';

/** The page as the proposals' writer sees it; the page stays the one writer of its batch. */
export interface ProposalsPage {
  proposals(): readonly PhotoProposal[];
  setProposals(proposals: readonly PhotoProposal[]): void;
  /** The output's width ÷ height, the thumbnails' aspect. */
  aspect(): number;
  /** Whether the picture is still the one on screen, and so still open. */
  isOnScreen(image: PhotoImage): boolean;
}

export interface ThumbnailMaker {
  /** Draws the crop before it returns; only the encoding is waited for. */
  make(image: PhotoImage, crop: CropRect, aspect: number): Promise<string>;
  revoke(url: string): void;
}

/** How long a crop must rest before its thumbnail is drawn again: a drag makes dozens a second. */
export const cropSettleTime = 300;

interface PendingThumbnail {
  index: number;
  image: PhotoImage;
  timer: ReturnType<typeof setTimeout>;
}

export class ProposalWriter {
  readonly #page: ProposalsPage;
  readonly #thumbnails: ThumbnailMaker;
  #pending: PendingThumbnail | null = null;
  /** Counts the batches and framings; a thumbnail drawn for an earlier one is nobody's. */
  #generation = 0;

  constructor(page: ProposalsPage, thumbnails: ThumbnailMaker) {
    this.#page = page;
    this.#thumbnails = thumbnails;
  }

  /** All proposals at once: a new batch, or a new framing. */
  replaceAll(proposals: readonly PhotoProposal[]): void {
    this.#cancelPending();
    this.#generation += 1;
    this.#write(proposals);
  }

  /** One photo's proposal, as the background made it. */
  record(index: number, proposal: PhotoProposal): void {
    this.#write(withProposal(this.#page.proposals(), index, proposal));
  }

  /**
   * The foreground's analysis of the photo, which the editor will show: it replaces what the
   * background proposed, keeping a crop the person set. The thumbnail is drawn from the
   * analysed picture now, while it is surely open.
   */
  recordAnalysis(index: number, result: AnalysisResult): void {
    const earlier = this.#page.proposals()[index];
    // The earlier thumbnail stands in until the new one is encoded, so an overview never blinks.
    const proposal = proposalOfAnalysis(result, earlier, earlier?.kind === 'prepared' ? earlier.thumbnail : null);
    this.record(index, proposal);
    this.#drawThumbnail(index, result.image, proposal.crop);
  }

  /** The foreground could not open or analyse the photo. */
  recordFailure(index: number, error: unknown): void {
    this.record(index, failedProposal(error));
  }

  /**
   * The crop on screen of the photo at the index, against the analysis's: recorded at once, its
   * thumbnail drawn once the crop has rested (or at `flush`).
   */
  cropOnScreen(index: number, crop: CropRect, proposed: CropRect, image: PhotoImage): void {
    const proposals = this.#page.proposals();
    const proposal = proposals[index];
    if (proposal === undefined) return;
    const changed = withCropOnScreen(proposal, crop, proposed);
    if (changed === proposal) return;
    this.#write(withProposal(proposals, index, changed));
    this.#cancelPending();
    const timer = setTimeout(() => this.flush(), cropSettleTime);
    this.#pending = { index, image, timer };
  }

  /** Draws the thumbnail of a crop still settling now; called before its photo leaves the screen. */
  flush(): void {
    const pending = this.#pending;
    if (pending === null) return;
    this.#cancelPending();
    const proposal = this.#page.proposals()[pending.index];
    if (proposal?.kind === 'prepared' && this.#page.isOnScreen(pending.image)) {
      this.#drawThumbnail(pending.index, pending.image, proposal.crop);
    }
  }

  #cancelPending(): void {
    if (this.#pending !== null) clearTimeout(this.#pending.timer);
    this.#pending = null;
  }

  #drawThumbnail(index: number, image: PhotoImage, crop: CropRect): void {
    const generation = this.#generation;
    let made: Promise<string>;
    try {
      made = this.#thumbnails.make(image, crop, this.#page.aspect());
    } catch (error) {
      made = Promise.reject(error);
    }
    made.then(
      (url) => {
        const proposals = this.#page.proposals();
        const proposal = proposals[index];
        const next = proposal === undefined || generation !== this.#generation ? proposal : withThumbnail(proposal, crop, url);
        // The crop moved on, or the batch did: this picture is nobody's.
        if (next === proposal || next === undefined) this.#thumbnails.revoke(url);
        else this.#write(withProposal(proposals, index, next));
      },
      (error) => console.error('thumbnail failed', error),
    );
  }

  #write(proposals: readonly PhotoProposal[]): void {
    const before = this.#page.proposals();
    this.#page.setProposals(proposals);
    for (const url of thumbnailsDropped(before, proposals)) this.#thumbnails.revoke(url);
  }
}
