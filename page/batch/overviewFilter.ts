// The overview's filters: which photos of the batch the grid shows, and the chips that choose them.

import type { PhotoState, PhotoTile, StateCounts } from './overviewTiles';

/** "to-do" shows every photo not yet saved or skipped; the others show one state each. */
export type OverviewFilter = 'all' | 'to-do' | 'sure' | 'doubtful' | 'failed' | 'saved' | 'skipped';

export interface FilterChip {
  readonly filter: OverviewFilter;
  /** "Doubtful 23". */
  readonly label: string;
  readonly count: number;
}

const stillToDo: ReadonlySet<PhotoState> = new Set(['to-do', 'sure', 'doubtful', 'failed']);

/** Whether the filter shows a photo in that state. */
export function filterShows(filter: OverviewFilter, state: PhotoState): boolean {
  if (filter === 'all') return true;
  if (filter === 'to-do') return stillToDo.has(state);
  return filter === state;
}

/** The batch indices the filter shows, in batch order. */
export function shownIndices(tiles: readonly PhotoTile[], filter: OverviewFilter): number[] {
  const shown: number[] = [];
  for (const tile of tiles) if (filterShows(filter, tile.state)) shown.push(tile.index);
  return shown;
}

const chipOrder: readonly { filter: OverviewFilter; word: string }[] = [
  { filter: 'all', word: 'All' },
  { filter: 'to-do', word: 'To do' },
  { filter: 'sure', word: 'Sure' },
  { filter: 'doubtful', word: 'Doubtful' },
  { filter: 'failed', word: 'Failed' },
  { filter: 'saved', word: 'Saved' },
  { filter: 'skipped', word: 'Skipped' },
];

/** How many photos the filter shows. */
export function filterCount(filter: OverviewFilter, counts: StateCounts): number {
  const states = Object.keys(counts) as PhotoState[];
  return states.filter((state) => filterShows(filter, state)).reduce((sum, state) => sum + counts[state], 0);
}

/**
 * The chips, in a fixed order, each with its count: "All" and "To do" always, the others while
 * they would show a photo or are the filter in force, so a chip never leads to an empty grid.
 */
export function filterChips(counts: StateCounts, active: OverviewFilter): FilterChip[] {
  return chipOrder
    .map(({ filter, word }) => {
      const count = filterCount(filter, counts);
      return { filter, label: `${word} ${count.toLocaleString('en-US')}`, count };
    })
    .filter((chip) => chip.filter === 'all' || chip.filter === 'to-do' || chip.count > 0 || chip.filter === active);
}
