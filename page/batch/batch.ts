// The batch: the photos of one source folder in natural order, and what was done to each.
// Entries are replaced, never changed, so every reader sees a status change at once.

import { displayText } from '../host/bridgeText';
import { listDirectory, type DirectoryEntry } from '../host/hostBridge';

export type PhotoStatus = 'pending' | 'saved' | 'skipped';

/** What a file-size cap made of an output: the quality and size it was saved at, and the cap. */
export interface LoweredOutput {
  readonly quality: number;
  readonly width: number;
  readonly height: number;
  readonly maxKB: number;
  /** Made smaller in pixels than the settings ask. */
  readonly resized: boolean;
}

export interface PhotoEntry {
  /** The folder and the file name joined by the host. */
  readonly path: string;
  /** The name as listed, extension included, as shown: a byte it cannot read is U+FFFD. */
  readonly fileName: string;
  readonly status: PhotoStatus;
  /** File name of the last output written for this photo in this batch. */
  readonly savedAs: string | null;
  /** The warnings its last output was saved with ("Low resolution, Head turned"); empty or absent for none. */
  readonly savedWarnings?: string;
  /** Its last output took the place of a file that was there: answered Overwrite, or its own output written again. */
  readonly replaced?: boolean;
  /** Its last output was saved at a lower quality or size to fit a file-size cap; absent when it was not. */
  readonly lowered?: LoweredOutput;
  /** How its last output was written: by hand in the editor, or by "Save all sure photos". */
  readonly savedBy?: 'hand' | 'sure';
  /** The output's file name that "Save all sure photos" found taken, so the photo waits for a look. */
  readonly takenName?: string;
}

const photoName = /\.(jpe?g|png)$/i;
const naturalOrder = new Intl.Collator(undefined, { numeric: true });

/**
 * The listed files that are photos, in natural order of their names; equal names keep listing
 * order. `first` hears of the first photo before the rest are sorted.
 */
export function photosInOrder(
  entries: readonly DirectoryEntry[],
  first: (entry: DirectoryEntry) => void = () => {},
): DirectoryEntry[] {
  const photos = entries.filter((entry) => entry.isFile && photoName.test(entry.name));
  const byName = (a: DirectoryEntry, b: DirectoryEntry) => naturalOrder.compare(a.name, b.name);
  // The earliest listed of the lowest names, as the stable sort below puts first.
  if (photos.length > 0) first(photos.reduce((lowest, entry) => (byName(entry, lowest) < 0 ? entry : lowest)));
  return photos.sort(byName);
}

/** The photos directly inside a folder, as a fresh batch; paths keep every byte of their names. */
export async function listPhotos(folder: string, first: (path: string) => void = () => {}): Promise<PhotoEntry[]> {
  return photosInOrder(await listDirectory(folder), (entry) => first(entry.path)).map((entry) => ({
    path: entry.path,
    fileName: displayText(entry.name),
    status: 'pending',
    savedAs: null,
  }));
}

/** The batch with one entry replaced by a changed copy. */
export function withEntry(photos: readonly PhotoEntry[], index: number, change: Partial<PhotoEntry>): PhotoEntry[] {
  return photos.map((entry, i) => (i === index ? { ...entry, ...change } : entry));
}

/** Skipping marks only a pending photo; a saved or skipped one keeps its status. */
export function skipEntry(photos: readonly PhotoEntry[], index: number): readonly PhotoEntry[] {
  return photos[index]?.status === 'pending' ? withEntry(photos, index, { status: 'skipped' }) : photos;
}

export function countSaved(photos: readonly PhotoEntry[]): number {
  return photos.filter((entry) => entry.status === 'saved').length;
}

/** How the batch's photos ended: saved by hand, saved as sure, skipped, and left to do. */
export interface BatchBreakdown {
  byHand: number;
  asSure: number;
  skipped: number;
  left: number;
}

export function batchBreakdown(photos: readonly PhotoEntry[]): BatchBreakdown {
  const breakdown = { byHand: 0, asSure: 0, skipped: 0, left: 0 };
  for (const entry of photos) {
    if (entry.status === 'saved' && entry.savedBy === 'sure') breakdown.asSure++;
    else if (entry.status === 'saved') breakdown.byHand++;
    else if (entry.status === 'skipped') breakdown.skipped++;
    else breakdown.left++;
  }
  return breakdown;
}

/** The breakdown as the summary says it: "12 saved by hand · 280 saved as sure · 3 skipped · 105 left". */
export function breakdownLine({ byHand, asSure, skipped, left }: BatchBreakdown): string {
  const figure = (count: number) => count.toLocaleString('en-US');
  return `${figure(byHand)} saved by hand · ${figure(asSure)} saved as sure · ${figure(skipped)} skipped · ${figure(left)} left`;
}

export function skippedPhotos(photos: readonly PhotoEntry[]): PhotoEntry[] {
  return photos.filter((entry) => entry.status === 'skipped');
}

/** The saved photos whose last output was written despite a warning. */
export function photosSavedWithWarnings(photos: readonly PhotoEntry[]): PhotoEntry[] {
  return photos.filter((entry) => entry.status === 'saved' && entry.savedWarnings);
}

/** The saved photos whose last output was saved at a lower quality or size to fit a cap. */
export function photosLowered(photos: readonly PhotoEntry[]): PhotoEntry[] {
  return photos.filter((entry) => entry.status === 'saved' && entry.lowered !== undefined);
}

/** The saved photos whose last output replaced a file. */
export function photosThatReplaced(photos: readonly PhotoEntry[]): PhotoEntry[] {
  return photos.filter((entry) => entry.status === 'saved' && entry.replaced === true);
}
