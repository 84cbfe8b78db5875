// The facts a proposal keeps of its photo for the checks, held for every photo of a batch of
// thousands. The background grid is most of them: three Float32Arrays of up to 4,800 cells, 58 kB
// a photo. Kept packed, a cell's count as a byte and the sums only of the cells that hold
// background (those under the person and outside the photo hold none), and unpacked, exactly as
// measured, when the checks read them.

import type { BackgroundGrid, PhotoFacts } from '../checks/photoFacts';

/** A background grid packed: `cellCounts` per cell, the sums only where a count is not 0. */
export interface PackedGrid extends Omit<BackgroundGrid, 'counts' | 'gradientSums' | 'luminanceSums'> {
  readonly cellCounts: Uint8Array;
  readonly gradientSums: Float32Array;
  readonly luminanceSums: Float32Array;
}

/** The facts as a proposal keeps them; a grid that does not pack exactly is kept as it is. */
export interface KeptFacts extends Omit<PhotoFacts, 'background'> {
  readonly background: BackgroundGrid | PackedGrid | null;
}

function isPacked(grid: BackgroundGrid | PackedGrid): grid is PackedGrid {
  return 'cellCounts' in grid;
}

/** The grid packed, or null when a count is no whole number a byte holds or an empty cell has sums. */
function packedGrid(grid: BackgroundGrid): PackedGrid | null {
  const { counts, gradientSums, luminanceSums, ...place } = grid;
  const cellCounts = new Uint8Array(counts.length);
  let filled = 0;
  for (let cell = 0; cell < counts.length; cell++) {
    const count = counts[cell];
    if (!Number.isInteger(count) || count < 0 || count > 255) return null;
    if (count === 0 && (gradientSums[cell] !== 0 || luminanceSums[cell] !== 0)) return null;
    cellCounts[cell] = count;
    if (count > 0) filled++;
  }
  const gradients = new Float32Array(filled);
  const luminances = new Float32Array(filled);
  for (let cell = 0, at = 0; cell < counts.length; cell++) {
    if (cellCounts[cell] === 0) continue;
    gradients[at] = gradientSums[cell];
    luminances[at] = luminanceSums[cell];
    at++;
  }
  return { ...place, cellCounts, gradientSums: gradients, luminanceSums: luminances };
}

function unpackedGrid(grid: PackedGrid): BackgroundGrid {
  const { cellCounts, gradientSums: gradients, luminanceSums: luminances, ...place } = grid;
  const counts = new Float32Array(cellCounts.length);
  const gradientSums = new Float32Array(cellCounts.length);
  const luminanceSums = new Float32Array(cellCounts.length);
  for (let cell = 0, at = 0; cell < cellCounts.length; cell++) {
    if (cellCounts[cell] === 0) continue;
    counts[cell] = cellCounts[cell];
    gradientSums[cell] = gradients[at];
    luminanceSums[cell] = luminances[at];
    at++;
  }
  return { ...place, counts, gradientSums, luminanceSums };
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
