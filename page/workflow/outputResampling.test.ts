import { describe, expect, it } from 'vitest';
import { resampleRgba, wholePixelCrop } from './outputResampling';

/** An opaque grey image whose value at (x, y) the function gives. */
function greyImage(width: number, height: number, value: (x: number, y: number) => number): Uint8Array {
  const pixels = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      pixels.fill(value(x, y), i, i + 3);
      pixels[i + 3] = 255;
    }
  }
  return pixels;
}

/** Mean and standard deviation of the red channel over the inner part (edges left out). */
function innerStatistics(pixels: Uint8Array, width: number, height: number, margin = 4) {
  const values: number[] = [];
  for (let y = margin; y < height - margin; y++) {
    for (let x = margin; x < width - margin; x++) values.push(pixels[(y * width + x) * 4]);
  }
  const mean = values.reduce((sum, v) => sum + v, 0) / values.length;
  const deviation = Math.sqrt(values.reduce((sum, v) => sum + (v - mean) ** 2, 0) / values.length);
  return { mean, deviation };
}

describe('resampling the output', () => {
  it('turns detail finer than the output can hold into its average instead of moiré', async () => {
    // One-pixel stripes scaled down 2.5 times: a plain bilinear scale shows bands of black and white.
    const stripes = greyImage(1500, 200, (x) => (x % 2 === 0 ? 0 : 255));
    const scaled = await resampleRgba(stripes, 1500, 200, 600, 80);
    const { mean, deviation } = innerStatistics(scaled, 600, 80);
    expect(mean).toBeGreaterThan(120);
    expect(mean).toBeLessThan(135);
    expect(deviation).toBeLessThan(6);
  });

  it('keeps a flat colour exactly and a slow gradient in order', async () => {
    const flat = await resampleRgba(greyImage(300, 400, () => 173), 300, 400, 120, 160);
    expect(innerStatistics(flat, 120, 160, 0)).toEqual({ mean: 173, deviation: 0 });

    const gradient = await resampleRgba(greyImage(1000, 20, (x) => Math.floor(x / 4)), 1000, 20, 400, 8);
    const row = Array.from({ length: 392 }, (_, i) => gradient[(4 * 400 + i + 4) * 4]);
    expect(row.every((value, i) => i === 0 || value >= row[i - 1])).toBe(true);
    expect(Math.abs(row[0] - 4)).toBeLessThanOrEqual(2);
    expect(Math.abs(row[391] - 248)).toBeLessThanOrEqual(2);
  });

  it('scales up as well, to the exact output size', async () => {
    const scaled = await resampleRgba(greyImage(30, 40, () => 90), 30, 40, 600, 800);
    expect(scaled.length).toBe(600 * 800 * 4);
    expect(innerStatistics(scaled, 600, 800, 0).mean).toBe(90);
  });
});

describe('the crop in whole pixels', () => {
  it.each([
    [{ x: 10, y: 20, width: 300, height: 400 }, { x: 10, y: 20, width: 300, height: 400 }],
    [{ x: 10.4, y: 19.6, width: 300.3, height: 399.8 }, { x: 10, y: 20, width: 301, height: 399 }],
    [{ x: -5.5, y: 0, width: 0.2, height: 0.1 }, { x: -5, y: 0, width: 1, height: 1 }],
  ])('%o is cut as %o', (crop, expected) => {
    expect(wholePixelCrop(crop)).toEqual(expected);
  });
});
