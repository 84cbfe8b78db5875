import { describe, expect, it } from 'vitest';
import { cropInPicture, thumbnailSide, thumbnailSize } from './cropThumbnail';

describe("a crop's thumbnail", () => {
  it.each([
    ['120 × 160 for the ID card', 600 / 800, { width: 120, height: 160 }],
    ['a square for the US passport', 1, { width: 160, height: 160 }],
    ['the passport 35 × 45 mm', 827 / 1063, { width: 124, height: 160 }],
    ['a wide custom output lying down', 2, { width: 160, height: 80 }],
    ['the ID card for an aspect that is no number', Number.NaN, { width: 120, height: 160 }],
  ])('is %s', (_, aspect, expected) => {
    expect(thumbnailSize(aspect)).toEqual(expected);
    expect(Math.max(expected.width, expected.height)).toBe(thumbnailSide);
  });

  it("finds the crop, given in the photo's pixels, in a smaller picture of the photo", () => {
    const crop = { x: 400, y: 300, width: 1200, height: 1600 };
    expect(cropInPicture(crop, { width: 4000, height: 3000 }, { width: 1024, height: 768 })).toEqual({
      x: 102.4,
      y: 76.8,
      width: 307.2,
      height: 409.6,
    });
  });
});
