import { describe, expect, it } from 'vitest';
import { clampCrop, crownMargin, defaultCrop, frameFace, headFraction, idCardHead, maxCropHeight } from './framing';
import type { CropRect, FaceGeometry } from './types';

function expectRect(actual: CropRect, expected: CropRect): void {
  expect(actual.x).toBeCloseTo(expected.x, 9);
  expect(actual.y).toBeCloseTo(expected.y, 9);
  expect(actual.width).toBeCloseTo(expected.width, 9);
  expect(actual.height).toBeCloseTo(expected.height, 9);
}

const face: FaceGeometry = { centerX: 300, eyeLineY: 300, chinY: 400, faceTopY: 240, width: 80 };
const estimatedCrop = { x: 165, y: 155.2, width: 270, height: 360 };

describe('frameFace on a 600 × 800 portrait at aspect 0.75', () => {
  it.each([
    ['a crown line inside the reach', face, 200, { x: 175, y: 173 + 1 / 3, width: 250, height: 333 + 1 / 3 }],
    ['no crown line, so the crown is estimated', face, null, estimatedCrop],
    ['a crown line just below the face top, ignored', face, 241, estimatedCrop],
    ['a crown line exactly at the reach, accepted and raised to the top', face, 0, { x: 50, y: 0, width: 500, height: 666 + 2 / 3 }],
    ['a crown line beyond the reach, ignored', face, -1, estimatedCrop],
    ['a face near the left edge, pushed inside', { ...face, centerX: 40 }, 200, { x: 0, y: 173 + 1 / 3, width: 250, height: 333 + 1 / 3 }],
    [
      'a face too large for the photo, capped to the full height',
      { centerX: 300, eyeLineY: 400, chinY: 700, faceTopY: 300, width: 150 },
      null,
      { x: 0, y: 0, width: 600, height: 800 },
    ],
  ])('%s', (_name, faceIn, crownLine, expected) => {
    expectRect(frameFace(faceIn, crownLine, 0.75, 600, 800), expected);
  });

  it('puts the crown at 8 % and the chin at 68 % of an uncapped crop, centred on the eyes', () => {
    const crop = frameFace(face, 200, 0.75, 6000, 8000);
    expect((200 - crop.y) / crop.height).toBeCloseTo(crownMargin, 9);
    expect((face.chinY - crop.y) / crop.height).toBeCloseTo(crownMargin + headFraction, 9);
    expect(crop.x + crop.width / 2).toBeCloseTo(face.centerX, 9);
    expect(crop.width / crop.height).toBeCloseTo(0.75, 9);
  });

  it.each([
    ['the ID card rule, given', idCardHead, 0.75],
    ['a passport head of 75 % with the crown at 10 %', { headShare: 0.75, crownMargin: 0.1 }, 35 / 45],
    ['a square head of 60 % with the crown at 10 %', { headShare: 0.6, crownMargin: 0.1 }, 1],
    ['a small head of 40 % with the crown at 30 %', { headShare: 0.4, crownMargin: 0.3 }, 0.75],
  ])('frames by %s', (_name, rule, aspect) => {
    const crop = frameFace(face, 200, aspect, 6000, 8000, rule);
    expect((200 - crop.y) / crop.height).toBeCloseTo(rule.crownMargin, 9);
    expect((face.chinY - 200) / crop.height).toBeCloseTo(rule.headShare, 9);
    expect(crop.x + crop.width / 2).toBeCloseTo(face.centerX, 9);
    expect(crop.width / crop.height).toBeCloseTo(aspect, 9);
  });

  it('frames exactly as before when no rule is given', () => {
    expect(frameFace(face, 200, 0.75, 600, 800, idCardHead)).toEqual(frameFace(face, 200, 0.75, 600, 800));
  });

  it('keeps a crown line of 0 as a measured value, not as a missing one', () => {
    const top = { centerX: 300, eyeLineY: 60, chinY: 100, faceTopY: 20, width: 40 };
    expectRect(frameFace(top, 0, 0.75, 600, 800), { x: 300 - 62.5, y: 0, width: 125, height: 100 / 0.6 });
  });
});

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
    expectRect(defaultCrop(0.75, w, h), expected);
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
