import { describe, expect, it } from 'vitest';
import { crownMargin, frameFace, headFraction, idCardHead } from './framing';
import { expectRect } from '../crop/expectRect';
import type { CropRect, FaceGeometry } from './types';

const face: FaceGeometry = { centerX: 300, eyeLineY: 300, chinY: 400, faceTopY: 240, width: 80 };
// The crown 0.44 spans above the face top: 240 − 0.44 × 160 = 169.6.
const estimatedCrop = { x: 156, y: 138.88, width: 288, height: 384 };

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
    expectRect(frameFace(faceIn, crownLine, 0.75, 600, 800), expected, 9);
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
    expectRect(frameFace(top, 0, 0.75, 600, 800), { x: 300 - 62.5, y: 0, width: 125, height: 100 / 0.6 }, 9);
  });
});
