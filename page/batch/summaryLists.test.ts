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
