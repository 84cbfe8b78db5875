// What is known of each photo of the batch before anybody looks at it: the proposal the background
// preparation made (its crop, doubts and the facts its checks read, and a small picture of the
// crop), or why the photo could not be opened. Plain records by batch index, replaced, never
// changed, and held in the batch's one record beside the photos.

import type { CropRect } from '../crop/cropRect';
import type { KeptFacts } from './keptFacts';

/** A photo the preparation has not reached yet. */
export interface WaitingProposal {
  readonly kind: 'waiting';
}

/** A photo that was opened and analysed. */
export interface PreparedProposal {
  readonly kind: 'prepared';
  /** The crop a save would write: the analysis's proposal, or the person's own once they changed it. */
  readonly crop: CropRect;
  /** Whether `crop` is the person's own rather than the analysis's. */
  readonly cropChanged: boolean;
  /** Why the analysis's crop needs a look; empty when it is sure. */
  readonly doubts: readonly string[];
  /** What the photo checks read, packed (`unpackedFacts` gives them back); each crop and output size is checked against them. */
  readonly facts: KeptFacts | null;
  /** The photo's upright size, in whose pixels `crop` is. */
  readonly photoWidth: number;
  readonly photoHeight: number;
  /** A small JPEG of `crop` as an object URL, about 120 × 160; null until it is made. */
  readonly thumbnail: string | null;
}

/** A photo that could not be opened or analysed, with the reason in the tool's words. */
export interface FailedProposal {
  readonly kind: 'failed';
  readonly reason: string;
}

export type PhotoProposal = WaitingProposal | PreparedProposal | FailedProposal;

export const waitingProposal: WaitingProposal = Object.freeze({ kind: 'waiting' as const });

/** One waiting proposal per photo, for a batch just listed. */
export function waitingProposals(count: number): readonly PhotoProposal[] {
  return Array.from({ length: count }, () => waitingProposal);
}

/** The proposals with the one at the index replaced. */
export function withProposal(proposals: readonly PhotoProposal[], index: number, proposal: PhotoProposal): readonly PhotoProposal[] {
  if (index < 0 || index >= proposals.length) return proposals;
  return proposals.map((old, at) => (at === index ? proposal : old));
}

/** How many photos the preparation has finished with, prepared or failed. */
export function preparedCount(proposals: readonly PhotoProposal[]): number {
  // Counted on every proposal recorded: no list of the batch's size is made for it.
  let count = 0;
  for (const proposal of proposals) if (proposal.kind !== 'waiting') count++;
  return count;
}
