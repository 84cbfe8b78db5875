import { describe, expect, it } from 'vitest';
import { photoChecks } from '../checks/photoChecks';
import type { BackgroundGrid } from '../checks/photoFacts';
import { goodFacts } from '../checks/factsFixture';
import { keptFacts, readUnpacked, unpackedFacts, type PackedGrid } from './keptFacts';

/**
 * A grid of 60 × 80 cells as a portrait's: the rows above the photo's top and the person's
 * shoulders and head hold no background, the cells at the mask's edge part of one, and the sums
 * are whatever Float32 numbers the measure gave.
 */
function portraitGrid(): BackgroundGrid {
  const columns = 60;
  const rows = 80;
  const counts = new Float32Array(columns * rows);
  const gradientSums = new Float32Array(columns * rows);
  const luminanceSums = new Float32Array(columns * rows);
  for (let row = 6; row < rows; row++) {
    for (let column = 0; column < columns; column++) {
      const fromMiddle = Math.abs(column - 30);
      const person = row > 20 && fromMiddle < (row > 50 ? 26 : 11);
      if (person) continue;
      const cell = row * columns + column;
      counts[cell] = fromMiddle === 11 || fromMiddle === 26 ? 1 + ((row * 7) % 15) : 16;
      gradientSums[cell] = counts[cell] * (0.37 + ((row * 13 + column * 7) % 29) / 3.1);
      luminanceSums[cell] = counts[cell] * (181.3 + ((row + column) % 9) * 0.77);
    }
  }
  return { x: 12.5, y: -40, width: 960, height: 1280, cellSide: 16, columns, rows, counts, gradientSums, luminanceSums };
}

const bytesOf = (grid: object) =>
  Object.values(grid).reduce((sum: number, value) => sum + (ArrayBuffer.isView(value) ? value.byteLength : 0), 0);

describe('the facts a proposal keeps', () => {
  it('give the checks back the background grid as measured, in under half its bytes', () => {
    const facts = { ...goodFacts(), background: portraitGrid() };
    const kept = keptFacts(facts);
    expect('filled' in kept.background!).toBe(true);
    expect(unpackedFacts(kept)).toEqual(facts);
    expect(bytesOf(kept.background!)).toBeLessThan(bytesOf(facts.background) / 2);
    for (const crop of [
      { x: 100, y: 0, width: 600, height: 800 },
      { x: 0, y: 300, width: 450, height: 600 },
    ]) {
      expect(photoChecks(unpackedFacts(kept), crop, { width: 600, height: 800 })).toEqual(photoChecks(facts, crop, { width: 600, height: 800 }));
    }
  });

  it.each([
    ['a count that is no whole number', (grid: BackgroundGrid) => (grid.counts[700] = 2.5)],
    ['a count larger than a byte', (grid: BackgroundGrid) => (grid.counts[700] = 300)],
    ['sums in a cell that counts no background', (grid: BackgroundGrid) => (grid.gradientSums[0] = 1)],
  ])('keep a grid as it is when it would not come back the same: %s', (_, change) => {
    const grid = portraitGrid();
    change(grid);
    const facts = { ...goodFacts(), background: grid };
    expect(keptFacts(facts).background).toBe(grid);
    expect(unpackedFacts(keptFacts(facts))).toEqual(facts);
  });

  it('keep facts without a background as they are', () => {
    const facts = goodFacts();
    expect(keptFacts(facts)).toBe(facts);
    expect(unpackedFacts(keptFacts(facts))).toEqual(facts);
  });

  it('pack a grid with no background in it to a bit a cell', () => {
    const grid = { ...portraitGrid(), counts: new Float32Array(4800), gradientSums: new Float32Array(4800), luminanceSums: new Float32Array(4800) };
    const facts = { ...goodFacts(), background: grid };
    const kept = keptFacts(facts).background as PackedGrid;
    expect([kept.filled.length, kept.cellCounts.length, kept.gradientSums.length, kept.luminanceSums.length]).toEqual([600, 0, 0, 0]);
    expect(unpackedFacts(keptFacts(facts))).toEqual(facts);
  });

  it('keep a bit a cell and the counts and sums only of the cells with background', () => {
    const grid = portraitGrid();
    const filledCells = grid.counts.filter((count) => count > 0).length;
    const kept = keptFacts({ ...goodFacts(), background: grid }).background as PackedGrid;
    expect(bytesOf(kept)).toBe(600 + filledCells * 9);
  });

  it.each([1, 7, 8, 9, 4801])('read back a grid of %i cells, a last byte of bits not full', (cells) => {
    const counts = Float32Array.from({ length: cells }, (_, cell) => (cell % 3 === 0 ? 0 : 1 + (cell % 16)));
    const gradientSums = counts.map((count, cell) => count * (0.5 + cell / 7));
    const luminanceSums = counts.map((count, cell) => count * (100 + cell / 3));
    const grid = { ...portraitGrid(), columns: cells, rows: 1, counts, gradientSums, luminanceSums };
    const facts = { ...goodFacts(), background: grid };
    expect(unpackedFacts(keptFacts(facts))).toEqual(facts);
    expect(readUnpacked(keptFacts(facts), (unpacked) => structuredClone(unpacked))).toEqual(facts);
  });

  /** The portrait's grid with the background only in its first `rows` rows: fewer cells filled. */
  function fewerRows(rows: number): BackgroundGrid {
    const grid = portraitGrid();
    for (const values of [grid.counts, grid.gradientSums, grid.luminanceSums]) values.fill(0, rows * grid.columns);
    return grid;
  }
  const smaller = { ...portraitGrid(), columns: 30, rows: 40, counts: new Float32Array(1200).fill(16), gradientSums: new Float32Array(1200).fill(3.5), luminanceSums: new Float32Array(1200).fill(2900.25) };

  it.each([
    ['a full grid, then one with fewer cells of background', [portraitGrid(), fewerRows(30)]],
    ['a grid with few cells of background, then a full one', [fewerRows(10), portraitGrid()]],
    ['a large grid, then a smaller one, then the large one again', [portraitGrid(), smaller, fewerRows(40)]],
  ])('read back as measured one after the other, whatever was read before: %s', (_, grids) => {
    for (const grid of grids) {
      const facts = { ...goodFacts(), background: grid };
      const kept = keptFacts(facts);
      expect(readUnpacked(kept, (unpacked) => structuredClone(unpacked))).toEqual(facts);
      const crop = { x: 0, y: 0, width: 450, height: 600 };
      expect(readUnpacked(kept, (unpacked) => photoChecks(unpacked, crop, { width: 600, height: 800 }))).toEqual(photoChecks(facts, crop, { width: 600, height: 800 }));
    }
  });

  it('read back as measured inside another reading, which keeps its own cells', () => {
    const outer = { ...goodFacts(), background: portraitGrid() };
    const inner = { ...goodFacts(), background: fewerRows(20) };
    const [outerRead, innerRead] = readUnpacked(keptFacts(outer), (first) => {
      const second = readUnpacked(keptFacts(inner), (unpacked) => structuredClone(unpacked));
      return [structuredClone(first), second];
    });
    expect([outerRead, innerRead]).toEqual([outer, inner]);
  });

  it('read facts without a packed grid as they are', () => {
    const facts = goodFacts();
    expect(readUnpacked(keptFacts(facts), (unpacked) => unpacked)).toEqual(facts);
  });
});
