import { describe, expect, it } from 'vitest';
import { batchOf, lastWord, output } from './batchFixture';
import { filterChips, shownIndices, type OverviewFilter } from './overviewFilter';
import { overviewTiles, stateCounts } from './overviewTiles';

const tiles = overviewTiles(
  batchOf('a 1.jpg: sure', 'b 2.jpg: doubtful', 'c 3.jpg: failed', 'd 4.jpg: waiting', 'e 5.jpg: saved as 5.jpg', 'f 6.jpg: skipped', 'g 7.jpg: doubtful'),
  lastWord,
  output,
);

describe('the overview filters', () => {
  it.each<[OverviewFilter, number[]]>([
    ['all', [0, 1, 2, 3, 4, 5, 6]],
    ['to-do', [0, 1, 2, 3, 6]],
    ['sure', [0]],
    ['doubtful', [1, 6]],
    ['failed', [2]],
    ['saved', [4]],
    ['skipped', [5]],
  ])('%s shows the photos in that state, in batch order', (filter, shown) => {
    expect(shownIndices(tiles, filter)).toEqual(shown);
  });

  it('offer a chip with its count for each filter that shows a photo, All and To do always', () => {
    const chips = (counts: Parameters<typeof filterChips>[0], active: OverviewFilter) => filterChips(counts, active).map((chip) => chip.label);
    expect(chips(stateCounts(tiles), 'all')).toEqual(['All 7', 'To do 5', 'Sure 1', 'Doubtful 2', 'Failed 1', 'Saved 1', 'Skipped 1']);
    const allSaved = stateCounts(overviewTiles(batchOf('a 1.jpg: saved as 1.jpg'), lastWord, output));
    expect(chips(allSaved, 'all')).toEqual(['All 1', 'To do 0', 'Saved 1']);
    // The filter in force keeps its chip at 0, so it can be seen and left.
    expect(chips(allSaved, 'doubtful')).toEqual(['All 1', 'To do 0', 'Doubtful 0', 'Saved 1']);
  });

  it('write large counts with a thousands separator', () => {
    const counts = { 'to-do': 377, sure: 1200, doubtful: 23, failed: 2, saved: 0, skipped: 0 };
    expect(filterChips(counts, 'all').map((chip) => chip.label)).toEqual(['All 1,602', 'To do 1,602', 'Sure 1,200', 'Doubtful 23', 'Failed 2']);
  });
});
