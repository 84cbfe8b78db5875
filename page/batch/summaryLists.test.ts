import { describe, expect, it } from 'vitest';
import { indexRoster } from '../naming/roster';
import type { PhotoEntry } from './batch';
import type { BatchState } from './batchState';
import { copiedText, summaryLists } from './summaryLists';

const entry = (fileName: string, change: Partial<PhotoEntry> = {}): PhotoEntry => ({
  path: `/in/${fileName}`,
  fileName,
  status: 'pending',
  savedAs: null,
  ...change,
});

const photos: PhotoEntry[] = [
  entry('1001.jpg', { status: 'saved', savedAs: 'Ada.jpg', savedWarnings: 'Low resolution, Head turned' }),
  entry('1002.jpg', { status: 'skipped' }),
  entry('1003.jpg', { status: 'saved', savedAs: '1003.jpg', replaced: true }),
  entry('1004.jpg', { status: 'saved', savedAs: 'Grace.jpg', replaced: false }),
  entry('1005.jpg'),
  entry('1006.jpg', { status: 'skipped' }),
];

const roster = indexRoster(
  { columns: ['id', 'name'], rows: [['1001', 'Ada Lovelace'], ['1003', 'Alan Turing'], ['4004', 'Grace Hopper'], ['5005', 'Edsger Dijkstra']] },
  'id',
  'name',
)!;

const lines = (batch: BatchState) => summaryLists(batch).map((list) => [list.title, list.lines.map((line) => [line.text, line.detail])]);

describe('the lists of the summary', () => {
  it('lists the warned, skipped, replaced and missing, in that order, with their details', () => {
    expect(lines({ photos, roster: { kind: 'loaded', roster }, proposals: [] })).toEqual([
      ['Saved with a warning (1)', [['Ada.jpg', 'Low resolution, Head turned']]],
      ['Skipped (2)', [['1002.jpg', ''], ['1006.jpg', '']]],
      ['Replaced (1)', [['1003.jpg', '']]],
      ['Missing: 2 names', [['Grace Hopper', '4004'], ['Edsger Dijkstra', '5005']]],
    ]);
  });

  it.each([
    ['a batch with nothing to list', [entry('a.jpg', { status: 'saved', savedAs: 'a.jpg' }), entry('b.jpg')], []],
    // A photo skipped after being saved keeps its saved status; replacing counts only for saved ones.
    ['a pending photo marked as replaced before', [entry('a.jpg', { replaced: true })], []],
  ])('leaves out empty lists: %s', (_case, batchPhotos, titles) => {
    expect(summaryLists({ photos: batchPhotos, roster: { kind: 'none' }, proposals: [] }).map((list) => list.title)).toEqual(titles);
  });

  it('counts a missing roster of one as one name', () => {
    const lists = summaryLists({ photos: [entry('1001.jpg', { status: 'saved', savedAs: 'x.jpg' }), entry('1003.jpg', { status: 'saved', savedAs: 'y.jpg' }), entry('4004.jpg', { status: 'saved', savedAs: 'z.jpg' })], roster: { kind: 'loaded', roster }, proposals: [] });
    expect(lists.map((list) => list.title)).toEqual(['Missing: 1 name']);
  });
});

describe('a copied list', () => {
  it('gives a line each, the detail after a tab, and a final line break', () => {
    const [warned, skipped, , missing] = summaryLists({ photos, roster: { kind: 'loaded', roster }, proposals: [] });
    expect(copiedText(warned)).toBe('Ada.jpg\tLow resolution, Head turned\n');
    expect(copiedText(skipped)).toBe('1002.jpg\n1006.jpg\n');
    expect(copiedText(missing)).toBe('Grace Hopper\t4004\nEdsger Dijkstra\t5005\n');
  });
});

describe('the list of photos saved smaller to fit a cap', () => {
  const lowered = (quality: number, side: number | null = null, maxKB = 240) => ({
    quality,
    width: side ?? 600,
    height: side ?? 800,
    maxKB,
    resized: side !== null,
  });

  it.each([
    [
      'a lower quality',
      [entry('a.jpg', { status: 'saved', savedAs: '1042.jpg', lowered: lowered(71) })],
      ['Saved at a lower quality to fit 240 KB', [['1042.jpg', '(quality 71)']]],
    ],
    [
      'a lower quality and a smaller size',
      [
        entry('a.jpg', { status: 'saved', savedAs: '1042.jpg', lowered: lowered(71) }),
        entry('b.jpg', { status: 'saved', savedAs: '1043.jpg', lowered: lowered(40, 900) }),
      ],
      ['Saved at a lower quality or size to fit 240 KB', [['1042.jpg', '(quality 71)'], ['1043.jpg', '(quality 40, 900 × 900)']]],
    ],
    [
      'caps changed during the batch',
      [
        entry('a.jpg', { status: 'saved', savedAs: '1042.jpg', lowered: lowered(71) }),
        entry('b.jpg', { status: 'saved', savedAs: '1043.jpg', lowered: lowered(80, null, 500) }),
      ],
      ['Saved at a lower quality to fit the file-size limit', [['1042.jpg', '(quality 71, to fit 240 KB)'], ['1043.jpg', '(quality 80, to fit 500 KB)']]],
    ],
  ])('names %s, after the warned photos', (_case, batchPhotos, expected) => {
    const batch: BatchState = { photos: [entry('w.jpg', { status: 'saved', savedAs: 'w.jpg', savedWarnings: 'Head tilted' }), ...batchPhotos], roster: { kind: 'none' }, proposals: [] };
    expect(lines(batch).slice(1)).toEqual([expected]);
  });

  it('lists saved photos only, and copies a line each', () => {
    const batch: BatchState = {
      photos: [entry('a.jpg', { status: 'skipped', lowered: lowered(71) }), entry('b.jpg', { status: 'saved', savedAs: '1042.jpg', lowered: lowered(71) })],
      roster: { kind: 'none' },
      proposals: [],
    };
    const [list] = summaryLists(batch).filter((each) => each.kind === 'lowered');
    expect(copiedText(list)).toBe('1042.jpg\t(quality 71)\n');
  });
});
