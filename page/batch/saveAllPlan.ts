// Which photos "Save all sure photos" writes: every sure photo still to do, except those with a
// failed check the user keeps as a reason to hold a photo back.

import type { CropRect } from '../crop/cropRect';
import type { PhotoTile } from './overviewTiles';

/** A kind of failed check that holds photos back, by the chip's label, with how many sure photos fail it. */
export interface HoldKind {
  readonly label: string;
  readonly count: number;
}

/** One photo to write: its batch index, the output's file name and the crop it holds. */
export interface SaveAllItem {
  readonly index: number;
  /** "1042.jpg". */
  readonly fileName: string;
  readonly crop: CropRect;
}

/**
 * The kinds of failed check among the sure photos, the most common first (ties in the order
 * they first come in the batch): one toggle each beside the button.
 */
export function holdKinds(tiles: readonly PhotoTile[]): HoldKind[] {
  const counts = new Map<string, number>();
  for (const tile of tiles) {
    if (tile.state !== 'sure') continue;
    for (const chip of tile.chips) counts.set(chip.label, (counts.get(chip.label) ?? 0) + 1);
  }
  // A stable sort keeps the batch order of the ties.
  return [...counts].map(([label, count]) => ({ label, count })).sort((a, b) => b.count - a.count);
}

/**
 * The photos to write, in batch order: the sure ones with a crop, leaving out each that fails a
 * check whose label is held. Held labels are all of them unless `released` names them, so a kind
 * that turns up later holds its photos back too.
 */
export function saveAllPlan(tiles: readonly PhotoTile[], released: ReadonlySet<string>): SaveAllItem[] {
  const items: SaveAllItem[] = [];
  for (const tile of tiles) {
    if (tile.state !== 'sure' || tile.crop === null) continue;
    if (tile.chips.some((chip) => !released.has(chip.label))) continue;
    items.push({ index: tile.index, fileName: tile.outputName, crop: tile.crop });
  }
  return items;
}
