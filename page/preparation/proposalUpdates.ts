// How a photo's proposal follows the preparation and the person: an analysis proposes its crop,
// doubts and facts; a crop the person set stays theirs, also through a new analysis of the photo,
// and is shown again when the photo is. Pure: proposals in, proposals out.

import type { HeadRule } from '../analysis/framing';
import type { AnalysisResult } from '../analysis/types';
import type { CropRect } from '../crop/cropRect';
import { waitingProposal, type PhotoProposal, type PreparedProposal } from '../batch/proposals';
import { keptFacts } from '../batch/keptFacts';
import { photoFailureMessage } from '../host/failureText';

/** Whether two crops are the same rectangle, up to rounding. */
export function sameCrop(a: CropRect, b: CropRect): boolean {
  const same = (p: number, q: number) => Math.abs(p - q) < 1e-6;
  return same(a.x, b.x) && same(a.y, b.y) && same(a.width, b.width) && same(a.height, b.height);
}

/** The crop a photo is shown and saved with: the person's own when they set one, else the analysis's. */
export function cropToShow(proposal: PhotoProposal | undefined, analysed: CropRect): CropRect {
  return proposal?.kind === 'prepared' && proposal.cropChanged ? proposal.crop : analysed;
}

/**
 * The proposal an analysis of the photo makes, its crop the one `cropToShow` gives; `thumbnail`
 * is the small picture of that crop.
 */
export function proposalOfAnalysis(
  result: AnalysisResult,
  earlier: PhotoProposal | undefined,
  thumbnail: string | null,
): PreparedProposal {
  const crop = cropToShow(earlier, result.crop);
  return {
    kind: 'prepared',
    crop,
    cropChanged: !sameCrop(crop, result.crop),
    doubts: result.doubts,
    facts: result.facts && keptFacts(result.facts),
    photoWidth: result.image.width,
    photoHeight: result.image.height,
    thumbnail,
  };
}

/** The proposal of a photo that could not be opened or analysed, with the reason in the tool's words. */
export function failedProposal(error: unknown): PhotoProposal {
  return { kind: 'failed', reason: photoFailureMessage(error) };
}

/**
 * The proposal with the crop on screen: the person's own once it differs from the analysis's,
 * the analysis's again when R brought that back. The thumbnail stays until a new one is made.
 */
export function withCropOnScreen(proposal: PhotoProposal, crop: CropRect, proposed: CropRect): PhotoProposal {
  if (proposal.kind !== 'prepared') return proposal;
  const cropChanged = !sameCrop(crop, proposed);
  if (sameCrop(crop, proposal.crop) && cropChanged === proposal.cropChanged) return proposal;
  return { ...proposal, crop, cropChanged };
}

/** The proposal with a new thumbnail, when it still has the crop the thumbnail was made of. */
export function withThumbnail(proposal: PhotoProposal, crop: CropRect, thumbnail: string): PhotoProposal {
  return proposal.kind === 'prepared' && sameCrop(proposal.crop, crop) ? { ...proposal, thumbnail } : proposal;
}

/** What a proposed crop follows in the settings: the output's aspect and where the head goes. */
export interface ProposalFraming {
  /** The output's width ÷ height. */
  readonly aspect: number;
  readonly rule: HeadRule;
}

export function framingOfProposals(aspect: number, rule: HeadRule): ProposalFraming {
  return { aspect, rule: { headShare: rule.headShare, crownMargin: rule.crownMargin } };
}

/** Whether the aspects are the same, up to rounding. */
export function sameAspect(a: number, b: number): boolean {
  return Math.abs(a - b) < 1e-9;
}

/** Whether proposals made under one framing hold under the other. */
export function sameFraming(a: ProposalFraming, b: ProposalFraming | null): boolean {
  return b !== null && sameAspect(a.aspect, b.aspect) && a.rule.headShare === b.rule.headShare && a.rule.crownMargin === b.rule.crownMargin;
}

/**
 * The proposals once the framing (aspect or head rule) changed: every photo waits to be analysed
 * again, except one whose crop the person set, kept as it is while the aspect stays, since their
 * crop does not follow the head rule.
 */
export function proposalsForNewFraming(proposals: readonly PhotoProposal[], aspectKept: boolean): readonly PhotoProposal[] {
  return proposals.map((proposal) => (aspectKept && proposal.kind === 'prepared' && proposal.cropChanged ? proposal : waitingProposal));
}

function thumbnailOf(proposal: PhotoProposal | undefined): string | null {
  return proposal?.kind === 'prepared' ? proposal.thumbnail : null;
}

/**
 * The thumbnails the earlier proposals held and the later ones no longer do, to be let go. Called
 * on every proposal recorded, so over a batch of thousands it allocates only for the photos whose
 * thumbnail changed, not for the whole batch each time.
 */
export function thumbnailsDropped(before: readonly PhotoProposal[], after: readonly PhotoProposal[]): string[] {
  if (before === after) return [];
  const candidates = new Set<string>();
  for (let index = 0; index < before.length; index++) {
    const url = thumbnailOf(before[index]);
    if (url !== null && before[index] !== after[index] && url !== thumbnailOf(after[index])) candidates.add(url);
  }
  if (candidates.size === 0) return [];
  // A thumbnail may still be held at another index, as after a new batch of the same photos.
  for (const proposal of after) {
    const url = thumbnailOf(proposal);
    if (url !== null) candidates.delete(url);
  }
  return [...candidates];
}
