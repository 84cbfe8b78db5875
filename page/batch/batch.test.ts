import { describe, expect, it, vi } from 'vitest';

vi.mock('../host/hostBridge', () => ({
  listDirectory: vi.fn(),
}));

import { listDirectory, type DirectoryEntry } from '../host/hostBridge';
import { batchBreakdown, breakdownLine, countSaved, listPhotos, photosInOrder, skipEntry, skippedPhotos, type PhotoEntry } from './batch';

const file = (name: string) => ({ name, path: `/in/${name}`, isFile: true, isDirectory: false, isSymlink: false });
const folder = (name: string) => ({ name, path: `/in/${name}`, isFile: false, isDirectory: true, isSymlink: false });
/** The names in order; the photo announced first before the sort must be the one sorted first. */
function photoNamesInOrder(entries: DirectoryEntry[]): string[] {
  const announced: DirectoryEntry[] = [];
  const sorted = photosInOrder(entries, (entry) => announced.push(entry));
  expect(announced).toEqual(sorted.slice(0, 1));
  if (sorted.length > 0) expect(announced[0]).toBe(sorted[0]);
  return sorted.map((entry) => entry.name);
}

describe('photosInOrder', () => {
  it.each([
    ['numbers by value', ['p10.jpg', 'p2.jpg', 'p1.jpg'], ['p1.jpg', 'p2.jpg', 'p10.jpg']],
    ['numbers inside names', ['A 10 x.png', 'A 9 x.png'], ['A 9 x.png', 'A 10 x.png']],
    ['letters before case', ['b.jpg', 'B.JPG', 'a.jpg', 'C.jpg'], ['a.jpg', 'b.jpg', 'B.JPG', 'C.jpg']],
    ['photo endings in any case', ['a.JPG', 'b.jpeg', 'c.png', 'd.gif', 'e.Jpeg', 'f.PnG', 'g.jpg.txt', 'jpg'], ['a.JPG', 'b.jpeg', 'c.png', 'e.Jpeg', 'f.PnG']],
  ])('orders %s', (_, names, expected) => {
    expect(photoNamesInOrder(names.map(file))).toEqual(expected);
  });

  it('keeps the listing order of names that compare equal', () => {
    // With numeric collation "01" and "1" are equal, so only the listing decides.
    expect(photoNamesInOrder(['x01.jpg', 'x1.jpg'].map(file))).toEqual(['x01.jpg', 'x1.jpg']);
    expect(photoNamesInOrder(['x1.jpg', 'x01.jpg'].map(file))).toEqual(['x1.jpg', 'x01.jpg']);
  });

  it('announces no first photo in a folder without photos', () => {
    expect(photoNamesInOrder([folder('a.jpg'), file('notes.txt')])).toEqual([]);
  });

  it('drops folders and links whatever their names', () => {
    const link = { name: 'l.jpg', path: '/in/l.jpg', isFile: false, isDirectory: false, isSymlink: true };
    expect(photoNamesInOrder([folder('e.jpg'), link, file('a.jpg')])).toEqual(['a.jpg']);
  });
});

describe('listPhotos', () => {
  it('makes one pending entry per photo with the path the host joined', async () => {
    vi.mocked(listDirectory).mockResolvedValue([file('c.png'), folder('e.jpg'), file('d.gif'), file('a.JPG'), file('b.jpeg')]);
    expect(await listPhotos('/in')).toEqual([
      { path: '/in/a.JPG', fileName: 'a.JPG', status: 'pending', savedAs: null },
      { path: '/in/b.jpeg', fileName: 'b.jpeg', status: 'pending', savedAs: null },
      { path: '/in/c.png', fileName: 'c.png', status: 'pending', savedAs: null },
    ]);
  });
});

describe('statuses', () => {
  const entry = (fileName: string, status: PhotoEntry['status']): PhotoEntry => ({ path: `/in/${fileName}`, fileName, status, savedAs: status === 'saved' ? 'x.jpg' : null });
  const batch = [entry('a', 'pending'), entry('b', 'saved'), entry('c', 'skipped'), entry('d', 'pending')];

  it.each([
    [0, 'skipped'],
    [1, 'saved'],
    [2, 'skipped'],
  ])('skipping photo %i leaves it %s and the others alone', (index, status) => {
    const after = skipEntry(batch, index);
    expect(after[index].status).toBe(status);
    expect(after.filter((_, i) => i !== index)).toEqual(batch.filter((_, i) => i !== index));
    expect(batch[0].status).toBe('pending');
  });

  it('counts saved photos and lists skipped ones in batch order', () => {
    const after = skipEntry(batch, 3);
    expect(countSaved(after)).toBe(1);
    expect(skippedPhotos(after).map((e) => e.fileName)).toEqual(['c', 'd']);
  });

  it('tells the photos saved by hand from those saved as sure, and counts the ones left', () => {
    const photos = [...batch, { ...entry('e', 'saved'), savedBy: 'sure' as const }, { ...entry('f', 'saved'), savedBy: 'hand' as const }];
    expect(batchBreakdown(photos)).toEqual({ byHand: 2, asSure: 1, skipped: 1, left: 2 });
    expect(breakdownLine({ byHand: 12, asSure: 1280, skipped: 3, left: 105 })).toBe('12 saved by hand · 1,280 saved as sure · 3 skipped · 105 left');
  });
});

describe('a name that is not UTF-8', () => {
  it('keeps its carried bytes in the path and shows them as U+FFFD', async () => {
    const name = 'caf\u{10FEE9} 4001.jpg';
    vi.mocked(listDirectory).mockResolvedValueOnce([file(name)]);
    const [entry] = await listPhotos('/in');
    expect(entry.path).toBe(`/in/${name}`);
    expect(entry.fileName).toBe('caf\uFFFD 4001.jpg');
  });
});
