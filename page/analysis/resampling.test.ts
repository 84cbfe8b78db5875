import { describe, expect, it } from 'vitest';
import { axisTaps, resampleRegion, type Pixels } from './resampling';

/** A picture whose red channel holds the given rows; green is 255 − red, blue 7, alpha 255. */
function picture(rows: number[][]): Pixels {
  const height = rows.length;
  const width = rows[0].length;
  const data = new Uint8ClampedArray(width * height * 4);
  rows.flat().forEach((red, i) => data.set([red, 255 - red, 7, 255], i * 4));
  return { data, width, height };
}

/** The red channel of a picture, row by row. */
function reds(pixels: Pixels): number[][] {
  return Array.from({ length: pixels.height }, (_, y) =>
    Array.from({ length: pixels.width }, (_, x) => pixels.data[(y * pixels.width + x) * 4]),
  );
}

/** Output pixel i's taps as [source index, weight] pairs. */
function tapsOf(length: number, from: number, span: number, out: number): [number, number][][] {
  const taps = axisTaps(length, from, span, out);
  return Array.from({ length: out }, (_, i) =>
    Array.from({ length: taps.first[i + 1] - taps.first[i] }, (_, k) => [taps.index[taps.first[i] + k], taps.weight[taps.first[i] + k]] as [number, number]),
  );
}

describe('axisTaps', () => {
  it.each([
    ['the same length, reading each pixel alone', 4, 0, 4, 4, [[[0, 1]], [[1, 1]], [[2, 1]], [[3, 1]]]],
    ['halving, averaging pairs', 4, 0, 4, 2, [[[0, 0.5], [1, 0.5]], [[2, 0.5], [3, 0.5]]]],
    ['three into two, by the area each covers', 3, 0, 3, 2, [[[0, 2 / 3], [1, 1 / 3]], [[1, 1 / 3], [2, 2 / 3]]]],
    ['a window from a fraction, shrunk', 6, 1.5, 4, 2, [[[1, 0.25], [2, 0.5], [3, 0.25]], [[3, 0.25], [4, 0.5], [5, 0.25]]]],
    ['doubling, between pixel centres and held at the edges', 2, 0, 2, 4, [[[0, 0.25], [0, 0.75]], [[0, 0.75], [1, 0.25]], [[0, 0.25], [1, 0.75]], [[1, 0.75], [1, 0.25]]]],
  ])('%s', (_name, length, from, span, out, expected) => {
    const got = tapsOf(length, from, span, out);
    expect(got.length).toBe(expected.length);
    got.forEach((taps, i) => {
      expect(taps.map(([j]) => j)).toEqual(expected[i].map(([j]) => j));
      taps.forEach(([, w], k) => expect(w).toBeCloseTo(expected[i][k][1], 12));
    });
  });

  it.each([
    [1000, 0, 1000, 256],
    [4032, 0, 4032, 1024],
    [300, 12.25, 201.5, 512],
    [300, 0, 300, 301],
  ])('weighs every output pixel of %d (from %d, %d long) into %d to a total of one', (length, from, span, out) => {
    const taps = axisTaps(length, from, span, out);
    for (let i = 0; i < out; i++) {
      let sum = 0;
      for (let k = taps.first[i]; k < taps.first[i + 1]; k++) sum += taps.weight[k];
      expect(sum).toBeCloseTo(1, 12);
    }
  });
});

describe('resampleRegion', () => {
  const ramp = picture([
    [0, 40, 80, 120],
    [40, 80, 120, 160],
    [80, 120, 160, 200],
    [120, 160, 200, 240],
  ]);

  it.each([
    ['copies the whole picture unchanged at its own size', { x: 0, y: 0, width: 4, height: 4 }, 4, 4, reds(ramp)],
    ['copies a whole-pixel window unchanged', { x: 1, y: 2, width: 2, height: 2 }, 2, 2, [[120, 160], [160, 200]]],
    ['averages each 2 × 2 block when halving', { x: 0, y: 0, width: 4, height: 4 }, 2, 2, [[40, 120], [120, 200]]],
    ['averages the whole picture into one pixel', { x: 0, y: 0, width: 4, height: 4 }, 1, 1, [[120]]],
    ['interpolates between pixel centres when doubling, reading past the window and holding the edge', { x: 2, y: 0, width: 2, height: 1 }, 4, 1, [[70, 90, 110, 120]]],
  ])('%s', (_name, region, width, height, expected) => {
    const out = resampleRegion(ramp, region, width, height);
    expect([out.width, out.height]).toEqual([width, height]);
    expect(reds(out)).toEqual(expected);
  });

  it('keeps the channels apart', () => {
    const out = resampleRegion(ramp, { x: 0, y: 0, width: 4, height: 4 }, 2, 2);
    // Green is 255 − red everywhere, blue and alpha constant: a mixed-up channel would show.
    for (let i = 0; i < 4; i++) expect(Array.from(out.data.subarray(i * 4, i * 4 + 4))).toEqual([reds(out).flat()[i], 255 - reds(out).flat()[i], 7, 255]);
  });

  it.each([
    [{ x: 0, y: 0, width: 4, height: 4 }, 3, 5],
    [{ x: 0.3, y: 1.7, width: 2.2, height: 1.9 }, 7, 2],
    [{ x: 0, y: 0, width: 4, height: 4 }, 16, 16],
  ])('gives a plain picture back plain from %o at %d × %d', (region, width, height) => {
    const plain = picture([[90, 90, 90, 90], [90, 90, 90, 90], [90, 90, 90, 90], [90, 90, 90, 90]]);
    expect(new Set(reds(resampleRegion(plain, region, width, height)).flat())).toEqual(new Set([90]));
  });
});
