import { describe, expect, it } from 'vitest';
import { frameLevelledFace, isLevelled } from './levelFraming';
import { idCardHead, type HeadRule } from './framing';
import { cropDoubts, headInCrop } from '../checks/cropDoubts';
import type { CropRect, FaceFacts, FaceGeometry } from './types';

const passport: HeadRule = { headShare: 0.75, crownMargin: 0.1, levelEyes: true };

/** A head whose eye line is tilted by `degrees`, clockwise on screen, in a 3000 × 4000 photo. */
function tiltedFace(degrees: number, centerX = 1500, eyeLineY = 1600): FaceGeometry {
  const turn = (degrees * Math.PI) / 180;
  // The chin 500 along the midline below the eyes, the forehead 200 above them.
  return { centerX, eyeLineY, chinY: eyeLineY + 500 * Math.cos(turn), faceTopY: eyeLineY - 200, width: 300, tiltDegrees: degrees };
}

/** The crop's corners in the photo. */
function corners(crop: CropRect): { x: number; y: number }[] {
  const turn = ((crop.angle ?? 0) * Math.PI) / 180;
  const cx = crop.x + crop.width / 2;
  const cy = crop.y + crop.height / 2;
  return [
    [-1, -1],
    [1, -1],
    [-1, 1],
    [1, 1],
  ].map(([sx, sy]) => {
    const x = (sx * crop.width) / 2;
    const y = (sy * crop.height) / 2;
    return { x: cx + x * Math.cos(turn) - y * Math.sin(turn), y: cy + x * Math.sin(turn) + y * Math.cos(turn) };
  });
}

describe('levelling the eyes', () => {
  it.each([
    ['0.5°: stays upright', 0.5, false],
    ['-0.9°: stays upright', -0.9, false],
    ['1°: turned', 1, true],
    ['12°: turned', 12, true],
    ['-12°: turned the other way', -12, true],
    ['20°: turned', 20, true],
    ['25°: upright, a pose to retake', 25, false],
  ])('%s', (_name, tilt, turned) => {
    expect(isLevelled(tilt)).toBe(turned);
    const levelled = frameLevelledFace(tiltedFace(tilt), 1000, 3 / 4, 3000, 4000, passport);
    if (!turned) {
      expect(levelled).toBeNull();
      return;
    }
    expect(levelled).not.toBeNull();
    const { crop, madeSmaller } = levelled!;
    expect(crop.angle).toBe(tilt);
    expect(madeSmaller).toBe(false);
    expect(crop.width / crop.height).toBeCloseTo(3 / 4, 9);
    // The rule holds along the crop's own axes: crown 10 % below the top, head 75 %, eyes centred.
    const head = headInCrop(tiltedFace(tilt), 1000, crop);
    expect(head.crownDown / crop.height).toBeCloseTo(passport.crownMargin, 9);
    expect(head.crownToChin / crop.height).toBeCloseTo(passport.headShare, 9);
    expect(head.eyesRight / crop.height).toBeCloseTo(0, 9);
    // Crown 600 above the eyes and the chin 500 along the midline below them.
    expect(crop.height).toBeCloseTo(1100 / 0.75, 6);
  });

  it('makes a crop that would reach past the photo smaller about the eyes until it fits', () => {
    // Eyes near the left edge: the full-size crop would stick out there.
    const face = tiltedFace(12, 500);
    const levelled = frameLevelledFace(face, 1000, 3 / 4, 3000, 4000, passport)!;
    expect(levelled.madeSmaller).toBe(true);
    expect(levelled.crop.height).toBeLessThan(1100 / 0.75);
    const points = corners(levelled.crop);
    for (const point of points) {
      expect(point.x).toBeGreaterThanOrEqual(-1e-6);
      expect(point.y).toBeGreaterThanOrEqual(-1e-6);
      expect(point.x).toBeLessThanOrEqual(3000 + 1e-6);
      expect(point.y).toBeLessThanOrEqual(4000 + 1e-6);
    }
    // Touching the edge, not shrunk further than it had to be.
    expect(Math.min(...points.map((point) => point.x))).toBeCloseTo(0, 6);
    // Smaller about the eyes: they stay where the rule puts them in the crop.
    const head = headInCrop(face, 1000, levelled.crop);
    expect(head.eyesRight).toBeCloseTo(0, 6);
  });
});

describe('doubts about a levelled crop', () => {
  const facts = (tilt: number, levelled: FaceFacts['levelled']): FaceFacts => ({
    tiltDegrees: tilt,
    rollDegrees: tilt,
    otherFaces: 0,
    foundBy: 'whole',
    crown: { how: 'traced', y: 1000, estimate: 1000, trace: 1000 },
    geometry: tiltedFace(tilt),
    levelled,
  });

  it.each([
    ['a levelled crop: sure', 12, false, []],
    ['a levelled crop made smaller: doubted for it', 12, true, ['Crop made smaller to level the eyes']],
  ] as const)('%s', (_name, tilt, madeSmaller, expected) => {
    const face = tiltedFace(tilt);
    const levelled = frameLevelledFace(face, 1000, 3 / 4, 3000, 4000, passport)!;
    const doubts = cropDoubts(facts(tilt, { madeSmaller }), levelled.crop, passport);
    expect(doubts).toEqual(expected);
  });

  it('doubts the tilt of a head the crop left upright', () => {
    const upright = { x: 900, y: 850, width: 1100, height: 1467 };
    expect(cropDoubts(facts(12, undefined), upright, idCardHead)).toContain('The head is tilted 12°, which the crop cannot level');
  });
});
