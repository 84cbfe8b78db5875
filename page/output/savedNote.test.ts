import { describe, expect, it } from 'vitest';
import { savedNoteOf } from './savedNote';
import type { SavedOutput } from './saving';

const save = (change: Partial<SavedOutput> = {}): SavedOutput => ({
  savedAs: '1042.jpg',
  path: '/out/1042.jpg',
  identity: 'i',
  crop: { x: 0, y: 0, width: 3, height: 4 },
  replaced: false,
  sheet: null,
  lowered: null,
  ...change,
});
const lowered = { quality: 71, width: 600, height: 800, maxKB: 240, resized: false };

describe('the note a save leaves', () => {
  it.each([
    ['a plain save: none', save(), null],
    ['a save over a file', save({ replaced: true }), 'Replaced 1042.jpg'],
    ['a lower quality to fit', save({ lowered }), 'Saved 1042.jpg at quality 71 to fit 240 KB'],
    [
      'a smaller size to fit',
      save({ lowered: { ...lowered, quality: 40, width: 900, height: 900, resized: true } }),
      'Saved 1042.jpg at 900 × 900, quality 40, to fit 240 KB',
    ],
    ['both', save({ replaced: true, lowered }), 'Replaced 1042.jpg, saved at quality 71 to fit 240 KB'],
  ])('%s', (_case, saved, note) => {
    expect(savedNoteOf(saved)).toBe(note);
  });
});
