// The batch as a whole: its photos, in batch order, with what was done to each, and the roster its
// names are proposed from. One record, replaced by the page state alone and handed down to the
// screens that show it, so a finished batch's summary keeps what was true of that batch.

import type { RosterInUse } from '../naming/rosterInUse';
import type { PhotoEntry } from './batch';
import type { PhotoProposal } from './proposals';

export interface BatchState {
  readonly photos: readonly PhotoEntry[];
  /** The roster in force for this batch: taken at its start, and again when settings change while cropping. */
  readonly roster: RosterInUse;
  /** What the preparation knows of each photo, by the same index as `photos`. */
  readonly proposals: readonly PhotoProposal[];
}

export const emptyBatch: BatchState = Object.freeze({ photos: [], roster: { kind: 'none' as const }, proposals: [] });

/** The file names of the batch's saved photos, which a roster's entries are matched against. */
export function savedFileNames(batch: BatchState): string[] {
  return batch.photos.filter((photo) => photo.status === 'saved').map((photo) => photo.fileName);
}
