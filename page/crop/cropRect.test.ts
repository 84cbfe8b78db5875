import { describe, expect, it } from 'vitest';
import { clampCrop, defaultCrop, maxCropHeight, type CropRect } from './cropRect';
import { expectRect } from './expectRect';

describe('maxCropHeight', () => {
  it.each([
    [0.75, 800, 600, 600],
    [0.75, 600, 800, 800],
    [0.75, 300, 800, 400],
    [1, 500, 500, 500],
  ])('aspect %d in %d × %d is %d high', (aspect, w, h, expected) => {
    expect(maxCropHeight(aspect, w, h)).toBeCloseTo(expected, 9);
  });
});

describe('defaultCrop', () => {
  it.each([
    ['a landscape photo', 800, 600, { x: 175, y: 0, width: 450, height: 600 }],
    ['a photo of exactly the aspect, wholly', 600, 800, { x: 0, y: 0, width: 600, height: 800 }],
    ['a narrow photo, centred vertically', 300, 800, { x: 0, y: 200, width: 300, height: 400 }],
    ['a 4000 × 3000 photo', 4000, 3000, { x: 875, y: 0, width: 2250, height: 3000 }],
  ])('centres the largest crop in %s', (_name, w, h, expected) => {
    expectRect(defaultCrop(0.75, w, h), expected, 9);
  });
});

describe('clampCrop', () => {
  it.each([
    ['leaves a crop inside the photo alone', { x: 10, y: 20, width: 100, height: 100 }, { x: 10, y: 20, width: 100, height: 100 }],
    ['raises negative edges to 0', { x: -5, y: -7.5, width: 100, height: 100 }, { x: 0, y: 0, width: 100, height: 100 }],
    ['pulls back a crop past the right and bottom edges', { x: 550, y: 750, width: 100, height: 100 }, { x: 500, y: 700, width: 100, height: 100 }],
    ['ends an over-wide crop flush right at a negative x', { x: -50, y: 900, width: 700, height: 100 }, { x: -100, y: 700, width: 700, height: 100 }],
    ['ends an over-tall crop flush with the bottom', { x: 0, y: 0, width: 100, height: 900 }, { x: 0, y: -100, width: 100, height: 900 }],
  ])('%s', (_name, rect, expected) => {
    expect(clampCrop(rect, 600, 800)).toEqual(expected);
  });

  it('keeps fractional positions and carries over further fields', () => {
    const tagged = { x: 12.25, y: 3.5, width: 10, height: 10, label: 'kept' };
    expect(clampCrop(tagged, 600, 800)).toEqual(tagged);
  });

  it('returns a new record and leaves the given one unchanged', () => {
    const rect = { x: -10, y: 0, width: 10, height: 10 };
    const clamped = clampCrop(rect, 600, 800);
    expect(clamped).not.toBe(rect);
    expect(rect.x).toBe(-10);
  });
});
