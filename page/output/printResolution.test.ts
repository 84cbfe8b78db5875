import { describe, expect, it } from 'vitest';
import { withPrintResolution } from './printResolution';

/** A start-of-image marker and a quantisation table's first bytes, as the host's encoder writes them. */
const bare = Uint8Array.from([0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03]);
const jfif = (units: number, x: number, y: number) =>
  Uint8Array.from([0xff, 0xd8, 0xff, 0xe0, 0, 16, 0x4a, 0x46, 0x49, 0x46, 0, 1, 2, units, x >> 8, x & 0xff, y >> 8, y & 0xff, 0, 0, 0xff, 0xdb]);

describe('withPrintResolution', () => {
  it('gives the very same bytes back without a resolution', () => {
    expect(withPrintResolution(bare, null)).toBe(bare);
  });

  it.each([
    [600, [0x02, 0x58]],
    [300, [0x01, 0x2c]],
    [72, [0x00, 0x48]],
    [65535, [0xff, 0xff]],
  ])('puts a JFIF header of %i dots per inch after the start of the image', (dpi, density) => {
    const out = withPrintResolution(bare, dpi);
    expect([...out]).toEqual([
      0xff, 0xd8,
      0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01, ...density, ...density, 0x00, 0x00,
      ...bare.subarray(2),
    ]);
  });

  it('sets the density of a JFIF header already there, keeping its version and the rest', () => {
    const out = withPrintResolution(jfif(2, 236, 236), 600);
    expect([...out]).toEqual([...jfif(1, 600, 600)].map((byte, i) => (i === 12 ? 2 : byte)));
  });

  it.each([0, -1, 300.5, 65536, Number.NaN])('refuses %s dpi', (dpi) => {
    expect(() => withPrintResolution(bare, dpi)).toThrow(RangeError);
  });

  it('refuses bytes that are not a JPEG', () => {
    expect(() => withPrintResolution(Uint8Array.from([0x89, 0x50, 0x4e, 0x47]), 300)).toThrow('not a JPEG');
  });
});
