// For tests: a batch written as one short line per photo, with the proposals the preparation
// would have made, so a table of cases can say what each photo is.

import { goodFacts } from '../checks/factsFixture';
import { proposalFor } from '../naming/naming';
import type { PhotoEntry } from './batch';
import type { BatchState } from './batchState';
import type { PhotoProposal, PreparedProposal } from './proposals';

/**
 * One photo: its file name and, after a colon, what it is: "waiting", "failed", "sure",
 * "doubtful", "low" (sure, with too small a face for the resolution check), "saved as X.jpg",
 * "skipped"; "saved" and "skipped" photos are prepared and sure.
 */
export type PhotoLine = `${string}: ${string}`;

export function preparedProposal(change: Partial<PreparedProposal> = {}): PreparedProposal {
  return {
    kind: 'prepared',
    crop: { x: 100, y: 50, width: 600, height: 800 },
    cropChanged: false,
    doubts: [],
    facts: goodFacts(),
    photoWidth: 800,
    photoHeight: 1000,
    thumbnail: 'blob:thumbnail',
    ...change,
  };
}

function photoOf(line: PhotoLine): { entry: PhotoEntry; proposal: PhotoProposal } {
  const [fileName, what] = line.split(/: (.*)/s);
  const entry: PhotoEntry = { path: `/in/${fileName}`, fileName, status: 'pending', savedAs: null };
  if (what === 'waiting') return { entry, proposal: { kind: 'waiting' } };
  if (what === 'failed') return { entry, proposal: { kind: 'failed', reason: 'Could not open this photo: the picture is damaged' } };
  if (what === 'doubtful') return { entry, proposal: preparedProposal({ doubts: ['The crown was estimated'] }) };
  if (what === 'low') return { entry, proposal: preparedProposal({ facts: goodFacts(60) }) };
  if (what === 'skipped') return { entry: { ...entry, status: 'skipped' }, proposal: preparedProposal() };
  const saved = /^saved as (.+)$/.exec(what);
  if (saved) return { entry: { ...entry, status: 'saved', savedAs: saved[1], savedBy: 'hand' }, proposal: preparedProposal() };
  if (what === 'sure') return { entry, proposal: preparedProposal() };
  throw new Error(`no such photo: ${line}`);
}

/** The batch of these photos, with no roster. */
export function batchOf(...lines: PhotoLine[]): BatchState {
  const photos = lines.map(photoOf);
  return { photos: photos.map((photo) => photo.entry), roster: { kind: 'none' }, proposals: photos.map((photo) => photo.proposal) };
}

/** Names by the default rule, the last word of the file name. */
export const lastWord = (fileName: string) => proposalFor(fileName, 'last-word');

export const output = { width: 600, height: 800 };
