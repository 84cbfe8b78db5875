// What the overview shows of each photo of the batch: its state, the name its output gets, its
// small picture, and the reasons behind a doubt or a failed check. Worked out from the batch's
// one record alone, so every change of a status or a proposal shows in the grid at once.

import type { CropRect } from '../crop/cropRect';
import { failedChips, photoChecks, type CheckChip } from '../checks/photoChecks';
import { isValidName, nameHint, outputName, type Proposal } from '../naming/naming';
import type { PhotoEntry } from './batch';
import type { BatchState } from './batchState';
import type { PhotoProposal, PreparedProposal } from './proposals';
import { readUnpacked } from './keptFacts';

/**
 * What the overview calls a photo: saved or skipped as the batch says; of the rest (still to do)
 * failed when it could not be opened, to do until it is prepared, sure when nothing about its
 * proposal or name needs a look, doubtful otherwise.
 */
export type PhotoState = 'to-do' | 'sure' | 'doubtful' | 'failed' | 'saved' | 'skipped';

export interface PhotoTile {
  /** The photo's index in the batch. */
  readonly index: number;
  readonly state: PhotoState;
  readonly fileName: string;
  /** The output's file name: the one it was saved under, else the one a save would give it. */
  readonly outputName: string;
  /** The small picture of its crop; null until it is made, and for a failed photo. */
  readonly thumbnail: string | null;
  /** Why it is doubtful; empty for any other state. */
  readonly doubts: readonly string[];
  /** The checks its crop fails at the output size; empty unless it is prepared and still to do. */
  readonly chips: readonly CheckChip[];
  /** Why it could not be opened; null unless it failed. */
  readonly failure: string | null;
  /** The crop a save of it writes; null until it is prepared. */
  readonly crop: CropRect | null;
}

/** The doubt a photo gets when another file, or another photo of the batch, has its output's name. */
export function nameTakenDoubt(fileName: string): string {
  return `The name ${fileName} is taken`;
}

/** Names compared as a file system that ignores letter case would, so no name is claimed twice on any disk. */
export function nameKey(fileName: string): string {
  return fileName.normalize('NFC').toLowerCase();
}

// The failed checks of one proposal at one output size: each proposal is a record that is
// replaced, never changed, so its chips are worked out once however often the grid is drawn.
const chipsByProposal = new WeakMap<PreparedProposal, { width: number; height: number; chips: readonly CheckChip[] }>();

function chipsOf(proposal: PreparedProposal, output: { width: number; height: number }): readonly CheckChip[] {
  const known = chipsByProposal.get(proposal);
  if (known && known.width === output.width && known.height === output.height) return known.chips;
  const { facts, crop } = proposal;
  // The checks' verdicts keep nothing of the facts they read, so the grid may be unpacked into reused cells.
  const chips = failedChips(facts === null ? photoChecks(null, crop, output) : readUnpacked(facts, (unpacked) => photoChecks(unpacked, crop, output)));
  chipsByProposal.set(proposal, { width: output.width, height: output.height, chips });
  return chips;
}

/** Why a proposed name needs a look before it is written unseen: it cannot be saved, or it asks to be checked. */
export function nameDoubts(proposal: Proposal): string[] {
  if (!isValidName(proposal.name)) return [nameHint(proposal.name) ?? 'The name cannot be saved'];
  if (proposal.note?.startsWith('Check the name')) return [proposal.note];
  return [];
}

/** The output file name a pending photo's proposal gives, or null when it cannot be saved under it. */
function proposedFileName(proposal: Proposal): string | null {
  return isValidName(proposal.name) ? `${outputName(proposal.name)}.jpg` : null;
}

/**
 * The photos whose output's name another photo of the batch has, or would get: a pending photo
 * with the same proposed name, or a saved one that wrote it.
 */
function claimedTwice(photos: readonly PhotoEntry[], proposed: readonly (string | null)[]): Set<number> {
  const claims = new Map<string, number[]>();
  const claim = (fileName: string | null, index: number) => {
    if (fileName === null) return;
    const key = nameKey(fileName);
    const list = claims.get(key);
    if (list) list.push(index);
    else claims.set(key, [index]);
  };
  photos.forEach((entry, index) => {
    if (entry.status === 'saved') claim(entry.savedAs, index);
    else if (entry.status === 'pending') claim(proposed[index], index);
  });
  const twice = new Set<number>();
  for (const list of claims.values()) if (list.length > 1) for (const index of list) twice.add(index);
  return twice;
}

function stateOf(entry: PhotoEntry, proposal: PhotoProposal, doubts: readonly string[]): PhotoState {
  if (entry.status === 'saved' || entry.status === 'skipped') return entry.status;
  if (proposal.kind === 'failed') return 'failed';
  if (proposal.kind === 'waiting') return 'to-do';
  return doubts.length > 0 ? 'doubtful' : 'sure';
}

/**
 * One tile per photo, in batch order. `propose` gives the name proposal for a source file name
 * (the roster's or the naming rule's); `output` is the output size the checks judge crops for.
 */
export function overviewTiles(
  batch: BatchState,
  propose: (fileName: string) => Proposal,
  output: { width: number; height: number },
): PhotoTile[] {
  const { photos, proposals } = batch;
  const proposalsOfNames = photos.map((entry) => (entry.status === 'pending' ? propose(entry.fileName) : null));
  const proposed = proposalsOfNames.map((proposal) => (proposal === null ? null : proposedFileName(proposal)));
  const twice = claimedTwice(photos, proposed);
  return photos.map((entry, index) => {
    const proposal = proposals[index] ?? { kind: 'waiting' };
    const nameProposal = proposalsOfNames[index];
    const fileName = entry.savedAs ?? proposed[index] ?? '';
    const prepared = proposal.kind === 'prepared' ? proposal : null;
    // Doubts about the analysis's crop go once the person has set the crop themselves.
    const doubts = [
      ...(prepared && !prepared.cropChanged ? prepared.doubts : []),
      ...(nameProposal ? nameDoubts(nameProposal) : []),
      ...(twice.has(index) || entry.takenName ? [nameTakenDoubt(entry.takenName ?? fileName)] : []),
    ];
    const state = stateOf(entry, proposal, doubts);
    return {
      index,
      state,
      fileName: entry.fileName,
      outputName: fileName,
      thumbnail: prepared?.thumbnail ?? null,
      doubts: state === 'doubtful' ? doubts : [],
      // A saved photo's checks were of what it was saved with; the summary lists those.
      chips: prepared && entry.status === 'pending' ? chipsOf(prepared, output) : [],
      failure: proposal.kind === 'failed' ? proposal.reason : null,
      crop: prepared?.crop ?? null,
    };
  });
}

export type StateCounts = Readonly<Record<PhotoState, number>>;

/** How many photos are in each state. */
export function stateCounts(tiles: readonly PhotoTile[]): StateCounts {
  const counts: Record<PhotoState, number> = { 'to-do': 0, sure: 0, doubtful: 0, failed: 0, saved: 0, skipped: 0 };
  for (const tile of tiles) counts[tile.state]++;
  return counts;
}
