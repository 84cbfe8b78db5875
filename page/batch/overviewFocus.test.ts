import { describe, expect, it } from 'vitest';
import { batchOf, lastWord, output, type PhotoLine } from './batchFixture';
import { focusMoveOf, keptFocus, movedFocus, settledView, startView, type FocusMove } from './overviewFocus';
import { overviewTiles } from './overviewTiles';
import { withEntry } from './batch';

describe('the keys that move the focus', () => {
  it.each([
    [{ key: 'ArrowRight' }, 'right'],
    [{ key: 'ArrowUp' }, 'up'],
    [{ key: 'Home' }, 'first'],
    [{ key: 'End' }, 'last'],
    [{ key: 'PageDown' }, 'page-down'],
    [{ key: 'PageUp' }, 'page-up'],
    [{ key: 'ArrowLeft', ctrlKey: true }, null],
    [{ key: 'Home', altKey: true }, null],
    [{ key: 'Enter' }, null],
  ])('%o moves %s', (event, move) => {
    expect(focusMoveOf({ ctrlKey: false, altKey: false, metaKey: false, ...event })).toBe(move);
  });
});

describe('moving the focus over the photos shown', () => {
  // Ten photos shown, four to a row, two rows in view: rows 0–3, 4–7 and the short row 8–9.
  const shown = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9].map((position) => position * 10);
  it.each<[string, number | null, FocusMove, number]>([
    ['right, on into the next row', 30, 'right', 40],
    ['right, not past the last', 90, 'right', 90],
    ['left, not before the first', 0, 'left', 0],
    ['down, in the same column', 10, 'down', 50],
    ['down onto the shorter last row, to its last photo', 70, 'down', 90],
    ['down, staying on the last row', 80, 'down', 80],
    ['up, staying on the first row', 20, 'up', 20],
    ['up, in the same column', 60, 'up', 20],
    ['a page down, two rows', 10, 'page-down', 90],
    ['a page down, stopping at the last', 50, 'page-down', 90],
    ['a page up, stopping at the first', 50, 'page-up', 0],
    ['to the first', 50, 'first', 0],
    ['to the last', 50, 'last', 90],
    ['from no focus, starting on the first', null, 'right', 10],
  ])('%s', (_case, from, move, to) => {
    expect(movedFocus(shown, from, move, 4, 2)).toBe(to);
  });

  it('moves from the next photo shown when the focused one is no longer shown', () => {
    expect(movedFocus(shown, 35, 'right', 4, 2)).toBe(50);
  });

  it('has nowhere to go when nothing is shown', () => {
    expect(movedFocus([], 3, 'down', 4, 2)).toBeNull();
  });
});

describe('keeping the focus when the photo leaves the filter', () => {
  it.each<[string, number[], number | null, number | null]>([
    ['stays while it is shown', [1, 4, 7], 4, 4],
    ['goes to the next photo shown', [1, 7, 9], 4, 7],
    ['goes to the last one before it when none follows', [1, 2], 4, 2],
    ['starts on the first', [3, 5], null, 3],
    ['is none with nothing shown', [], 4, null],
  ])('%s', (_case, shown, focus, kept) => {
    expect(keptFocus(shown, focus)).toBe(kept);
  });

  const doubtful: PhotoLine[] = ['a 1.jpg: doubtful', 'b 2.jpg: sure', 'c 3.jpg: doubtful', 'd 4.jpg: doubtful'];

  it('moves on to the next doubtful photo once the focused one is saved', () => {
    const batch = batchOf(...doubtful);
    const place = { ...startView, filter: 'doubtful' as const, focus: 2 };
    const saved = { ...batch, photos: withEntry(batch.photos, 2, { status: 'saved', savedAs: '3.jpg' }) };
    expect(settledView(place, overviewTiles(saved, lastWord, output))).toEqual({ ...place, focus: 3 });
  });

  it('gives way to All rather than leave the grid empty, the focus on the photo that left', () => {
    const batch = batchOf('a 1.jpg: doubtful', 'b 2.jpg: sure');
    const place = { ...startView, filter: 'doubtful' as const, focus: 0, scrollTop: 40 };
    const saved = { ...batch, photos: withEntry(batch.photos, 0, { status: 'saved', savedAs: '1.jpg' }) };
    expect(settledView(place, overviewTiles(saved, lastWord, output))).toEqual({ ...place, filter: 'all', focus: 0 });
  });

  it('gives the same place back when nothing moved, so no one redraws for it', () => {
    const place = { ...startView, filter: 'doubtful' as const, focus: 2 };
    expect(settledView(place, overviewTiles(batchOf(...doubtful), lastWord, output))).toBe(place);
  });
});
