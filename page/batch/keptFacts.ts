// The facts a proposal keeps of its photo for the checks, held for every photo of a batch of
// thousands. The background grid is most of them: three Float32Arrays of up to 4,800 cells, 58 kB
// a photo. Kept packed, one bit a cell for whether it holds background (those under the person
// and outside the photo hold none, about two thirds of a portrait's), and the count as a byte and
// the sums only of the cells that do: about 15 kB. Unpacked, exactly as measured, when the checks
// read them.

import type { BackgroundGrid, PhotoFacts } from '../checks/photoFacts';

/** A background grid packed: which of its `cells` hold background, and their counts and sums in cell order. */
export interface PackedGrid extends Omit<BackgroundGrid, 'counts' | 'gradientSums' | 'luminanceSums'> {
  readonly cells: number;
  /** Bit `cell % 8` of byte `cell >> 3` is set when the cell's count is not 0. */
  readonly filled: Uint8Array;
  readonly cellCounts: Uint8Array;
  readonly gradientSums: Float32Array;
  readonly luminanceSums: Float32Array;
}

/** The facts as a proposal keeps them; a grid that does not pack exactly is kept as it is. */
export interface KeptFacts extends Omit<PhotoFacts, 'background'> {
  readonly background: BackgroundGrid | PackedGrid | null;
}

function isPacked(grid: BackgroundGrid | PackedGrid): grid is PackedGrid {
  return 'filled' in grid;
}

/** The grid packed, or null when a count is no whole number a byte holds or an empty cell has sums. */
function packedGrid(grid: BackgroundGrid): PackedGrid | null {
  const { counts, gradientSums, luminanceSums, ...place } = grid;
  const filled = new Uint8Array(Math.ceil(counts.length / 8));
  let filledCells = 0;
  for (let cell = 0; cell < counts.length; cell++) {
    const count = counts[cell];
    if (!Number.isInteger(count) || count < 0 || count > 255) return null;
    if (count === 0 && (gradientSums[cell] !== 0 || luminanceSums[cell] !== 0)) return null;
    if (count === 0) continue;
    filled[cell >> 3] |= 1 << (cell & 7);
    filledCells++;
  }
  const cellCounts = new Uint8Array(filledCells);
  const gradients = new Float32Array(filledCells);
  const luminances = new Float32Array(filledCells);
  for (let cell = 0, at = 0; cell < counts.length; cell++) {
    if (counts[cell] === 0) continue;
    cellCounts[at] = counts[cell];
    gradients[at] = gradientSums[cell];
    luminances[at] = luminanceSums[cell];
    at++;
  }
  return { ...place, cells: counts.length, filled, cellCounts, gradientSums: gradients, luminanceSums: luminances };
}

interface GridCells {
  counts: Float32Array;
  gradientSums: Float32Array;
  luminanceSums: Float32Array;
}

function newCells(length: number): GridCells {
  return { counts: new Float32Array(length), gradientSums: new Float32Array(length), luminanceSums: new Float32Array(length) };
}

/** The grid unpacked into `cells`, which hold nothing but zeros and are as long as the grid. */
function unpackedInto(grid: PackedGrid, cells: GridCells): BackgroundGrid {
  const { cells: length, filled, cellCounts, gradientSums: gradients, luminanceSums: luminances, ...place } = grid;
  const { counts, gradientSums, luminanceSums } = cells;
  for (let cell = 0, at = 0; cell < length; cell++) {
    if ((filled[cell >> 3] & (1 << (cell & 7))) === 0) continue;
    counts[cell] = cellCounts[at];
    gradientSums[cell] = gradients[at];
    luminanceSums[cell] = luminances[at];
    at++;
  }
  return { ...place, counts, gradientSums, luminanceSums };
}

function unpackedGrid(grid: PackedGrid): BackgroundGrid {
  return unpackedInto(grid, newCells(grid.cells));
}

/** The facts to keep in a proposal. */
export function keptFacts(facts: PhotoFacts): KeptFacts {
  if (facts.background === null) return facts;
  return { ...facts, background: packedGrid(facts.background) ?? facts.background };
}

/** The facts as the checks read them, the same numbers as measured. */
export function unpackedFacts(kept: KeptFacts): PhotoFacts {
  const { background } = kept;
  if (background === null || !isPacked(background)) return { ...kept, background };
  return { ...kept, background: unpackedGrid(background) };
}

/** Cells reused by `readUnpacked`, grown to the largest grid read so far; null while a reading uses them. */
let sharedCells: GridCells | null = newCells(0);

/**
 * What `read` gives of the facts as the checks read them, the grid unpacked into cells reused from
 * one call to the next, so `read` must keep nothing of the facts. The overview checks every photo
 * of a batch at once: unpacked anew, each would leave three arrays of 19 kB to the garbage
 * collector, which let the page grow by hundreds of megabytes over a batch of thousands.
 */
export function readUnpacked<T>(kept: KeptFacts, read: (facts: PhotoFacts) => T): T {
  const { background } = kept;
  const cells = sharedCells;
  // A reading inside a reading gets cells of its own.
  if (background === null || !isPacked(background) || cells === null) return read(unpackedFacts(kept));
  const length = background.cells;
  const shared = cells.counts.length >= length ? cells : newCells(length);
  const view = { counts: shared.counts.subarray(0, length), gradientSums: shared.gradientSums.subarray(0, length), luminanceSums: shared.luminanceSums.subarray(0, length) };
  sharedCells = null;
  try {
    return read({ ...kept, background: unpackedInto(background, view) });
  } finally {
    view.counts.fill(0);
    view.gradientSums.fill(0);
    view.luminanceSums.fill(0);
    sharedCells = shared;
  }
}
