// The lists of a finished batch's summary: the photos saved with a warning, saved at a lower
// quality or size to fit a file-size cap, skipped, or written over an existing file, and the
// roster's people who got no photo. Each line is also what
// "Copy list" puts on the clipboard, one per line, so it pastes into a mail or a spreadsheet.

import { missingEntries } from '../naming/roster';
import { photosLowered, photosSavedWithWarnings, photosThatReplaced, skippedPhotos, type LoweredOutput, type PhotoEntry } from './batch';
import { savedFileNames, type BatchState } from './batchState';

export type SummaryListKind = 'warned' | 'lowered' | 'skipped' | 'replaced' | 'missing';

export interface SummaryLine {
  /** What the line says first: a file name, or a person's name. */
  readonly text: string;
  /** A dimmer detail after it: the warnings, or the roster key; empty for none. */
  readonly detail: string;
}

export interface SummaryList {
  readonly kind: SummaryListKind;
  /** "Skipped (2)", "Missing: 14 names". */
  readonly title: string;
  readonly lines: readonly SummaryLine[];
}

/** More lines would make the summary slow to open; the title says how many there are, and the copy holds all. */
export const shownLinesAtMost = 500;

function count(amount: number, noun: string): string {
  return `${amount.toLocaleString('en-US')} ${noun}${amount === 1 ? '' : 's'}`;
}

/**
 * The photos saved at a lower quality or size to fit a cap: "Saved at a lower quality to fit
 * 240 KB", each line "1042.jpg (quality 71)", or "(quality 40, 900 × 900)" when it was made
 * smaller. A batch whose cap changed on the way names each line's cap instead.
 */
function loweredList(photos: readonly PhotoEntry[]): SummaryList {
  const entries = photosLowered(photos);
  const caps = new Set(entries.map((entry) => entry.lowered!.maxKB));
  const oneCap = caps.size === 1 ? [...caps][0] : null;
  const what = entries.some((entry) => entry.lowered!.resized) ? 'quality or size' : 'quality';
  const detail = ({ quality, width, height, maxKB, resized }: LoweredOutput) => {
    const parts = [`quality ${quality}`, ...(resized ? [`${width} × ${height}`] : []), ...(oneCap === null ? [`to fit ${maxKB} KB`] : [])];
    return `(${parts.join(', ')})`;
  };
  return {
    kind: 'lowered',
    title: `Saved at a lower ${what} to fit ${oneCap === null ? 'the file-size limit' : `${oneCap} KB`}`,
    lines: entries.map((entry) => ({ text: entry.savedAs ?? entry.fileName, detail: detail(entry.lowered!) })),
  };
}

/** The summary's lists that have lines, in the order the summary shows them. */
export function summaryLists(batch: BatchState): SummaryList[] {
  const warned = photosSavedWithWarnings(batch.photos).map((entry) => ({ text: entry.savedAs ?? entry.fileName, detail: entry.savedWarnings ?? '' }));
  const skipped = skippedPhotos(batch.photos).map((entry) => ({ text: entry.fileName, detail: '' }));
  const replaced = photosThatReplaced(batch.photos).map((entry) => ({ text: entry.savedAs ?? entry.fileName, detail: '' }));
  const missing =
    batch.roster.kind === 'loaded'
      ? missingEntries(batch.roster.roster, savedFileNames(batch)).map((entry) => ({ text: entry.name, detail: entry.key }))
      : [];
  const lists: SummaryList[] = [
    { kind: 'warned', title: `Saved with a warning (${warned.length})`, lines: warned },
    loweredList(batch.photos),
    { kind: 'skipped', title: `Skipped (${skipped.length})`, lines: skipped },
    { kind: 'replaced', title: `Replaced (${replaced.length})`, lines: replaced },
    { kind: 'missing', title: `Missing: ${count(missing.length, 'name')}`, lines: missing },
  ];
  return lists.filter((list) => list.lines.length > 0);
}

/** The list as copied: a line each, the detail after a tab so a spreadsheet gives it a column. */
export function copiedText(list: SummaryList): string {
  return list.lines.map((line) => (line.detail ? `${line.text}\t${line.detail}` : line.text)).join('\n') + '\n';
}
