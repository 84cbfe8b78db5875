import { describe, expect, it } from 'vitest';
import type { BackgroundGrid, PhotoFacts } from './photoFacts';
import type { CropRect } from '../crop/cropRect';
import { goodFacts } from './factsFixture';
import {
  backgroundInCrop,
  chipNames,
  colourDistance,
  evenLightScore,
  failedChips,
  maxBackgroundGradient,
  minBackgroundPixels,
  photoChecks,
  type PhotoCheckKind,
} from './photoChecks';

/**
 * A background grid of 4 × 4 cells of 100 source pixels, each holding 1000 background pixels:
 * the left half busy (mean gradient 120), the right half plain (20); luminance as given.
 */
function grid(luminance = 0.4): BackgroundGrid {
  const cells = 16;
  const counts = new Float32Array(cells).fill(1000);
  const gradientSums = new Float32Array(cells).map((_, i) => (i % 4 < 2 ? 120 : 20) * 1000);
  const luminanceSums = new Float32Array(cells).fill(luminance * 255 * 1000);
  return { x: 0, y: 0, width: 400, height: 400, cellSide: 100, columns: 4, rows: 4, counts, gradientSums, luminanceSums };
}

/** Facts of a good ID photo over the half-busy grid; each case changes what it tests. */
const good: PhotoFacts = { ...goodFacts(), background: grid() };
const output = { width: 600, height: 800 };
const plainCrop = { x: 200, y: 0, width: 200, height: 400 };
const busyCrop = { x: 0, y: 0, width: 200, height: 400 };
const failed = (facts: PhotoFacts | null, crop: CropRect = plainCrop) =>
  photoChecks(facts, crop, output)
    .filter((check) => !check.passed)
    .map((check) => check.kind);

describe('the checks of a photo', () => {
  it('passes a good photo on every check', () => {
    const checks = photoChecks(good, plainCrop, output);
    expect(checks.map((check) => check.kind)).toEqual([
      'resolution',
      'eyes-open',
      'mouth-closed',
      'head-pose',
      'one-face',
      'even-light',
      'bright-face',
      'dark-face',
      'face-brightness',
      'natural-colour',
      'plain-background',
      'light-background',
    ]);
    expect(checks.filter((check) => !check.passed)).toEqual([]);
  });

  it.each<[string, Partial<PhotoFacts>, PhotoCheckKind[]]>([
    ['eyes 90 px apart', { eyeDistance: 90 }, []],
    ['eyes 89.5 px apart', { eyeDistance: 89.5 }, ['resolution']],
    ['eyes open at the limit', { eyeOpening: 0.02 }, []],
    ['eyes a little less open', { eyeOpening: 0.0199 }, ['eyes-open']],
    ['lips apart at the limit', { mouthOpening: 0.2 }, []],
    ['lips further apart', { mouthOpening: 0.21 }, ['mouth-closed']],
    ['a head turned 8°', { yawDegrees: -8 }, []],
    ['a head turned 8.5°', { yawDegrees: -8.5 }, ['head-pose']],
    ['a head nodded 9°', { pitchDegrees: 9 }, ['head-pose']],
    ['a head tilted 8° the other way', { rollDegrees: -8 }, []],
    ['a head tilted 8.1°', { rollDegrees: 8.1 }, ['head-pose']],
    ['no pose from the matrix, a level head', { yawDegrees: null, pitchDegrees: null }, []],
    ['no pose from the matrix, a tilted head', { yawDegrees: null, pitchDegrees: null, rollDegrees: -10 }, ['head-pose']],
    ['a second face half the size', { otherFaceShare: 0.5 }, []],
    ['a second face larger than half', { otherFaceShare: 0.6 }, ['one-face']],
    ['cheeks overlapping by 0.48 (score 80)', { cheekOverlap: 0.48 }, []],
    ['cheeks overlapping by 0.46 (score 79)', { cheekOverlap: 0.46 }, ['even-light']],
    ['1 % of the face burnt out', { brightShare: 0.01 }, []],
    ['2 % of the face burnt out', { brightShare: 0.02 }, ['bright-face']],
    ['dark skin, well exposed', { darkShare: 0.75, meanLuminance: 0.08, background: grid(0.08) }, []],
    ['nearly all the face nearly black', { darkShare: 0.95 }, ['dark-face']],
    ['a face darker than dark skin', { meanLuminance: 0.04, background: grid(0.04) }, ['face-brightness']],
    ['a bright face', { meanLuminance: 0.81, background: grid(0.81) }, ['face-brightness']],
    ['skin a little too red', { cheekA: 30 }, []],
    ['skin far too red', { cheekA: 36 }, ['natural-colour']],
    ['a green cast', { cheekA: -1 }, ['natural-colour']],
    ['a background half as bright as the face', { background: grid(0.2) }, []],
    ['a background much darker than the face', { background: grid(0.1) }, ['light-background']],
    ['failing on several at once', { eyeDistance: 60, mouthOpening: 0.3, otherFaceShare: 0.9 }, ['resolution', 'mouth-closed', 'one-face']],
  ])('%s', (_case, change, kinds) => {
    expect(failed({ ...good, ...change })).toEqual(kinds);
  });

  it.each([
    ['a head tilted 12° in an upright crop', 12, 0, ['head-pose']],
    ['a head tilted 12° in a crop turned 12°', 12, 12, []],
    ['a head tilted 12° in a crop turned 3°', 12, 3, ['head-pose']],
    ['a level head in a crop turned 10° by hand', 0, 10, ['head-pose']],
  ])('judges the tilt the output shows: %s', (_case, rollDegrees, angle, kinds) => {
    expect(failed({ ...good, rollDegrees }, { ...plainCrop, angle })).toEqual(kinds);
  });

  it.each([
    ['a crop of the plain half', plainCrop, 20, true],
    ['a crop of the busy half', busyCrop, 120, false],
    ['a crop across both halves', { x: 100, y: 0, width: 200, height: 400 }, 70, true],
    ['a crop mostly of the busy half', { x: 50, y: 0, width: 200, height: 400 }, 95, false],
  ])('judges the background inside the crop only: %s', (_case, crop, gradient, passed) => {
    const check = photoChecks(good, crop, output).find((c) => c.kind === 'plain-background');
    expect(check?.value).toBeCloseTo(gradient, 3);
    expect(check?.passed).toBe(passed);
    expect(check?.threshold).toBe(maxBackgroundGradient);
  });

  it('leaves the background out when the crop holds too little of it, or there is no grid', () => {
    const kinds = (facts: PhotoFacts, crop = plainCrop) => photoChecks(facts, crop, output).map((check) => check.kind);
    const sliver = { x: 395, y: 395, width: 5, height: 5 };
    expect(backgroundInCrop(grid(), sliver).count).toBeLessThan(minBackgroundPixels);
    expect(kinds(good, sliver)).not.toContain('plain-background');
    expect(kinds({ ...good, background: null })).not.toContain('light-background');
  });

  it('has no checks without a face', () => {
    expect(photoChecks(null, plainCrop, output)).toEqual([]);
  });
});

describe('the check measures', () => {
  it.each([
    [15, 20, 0],
    [25, 35, 0],
    [28, 20, 3],
    [15, 39, 4],
    [30, 40, 5 * Math.SQRT2],
    [2, 2, 3 * Math.SQRT2],
    [-0.5, 20, 100],
    [15, -3, 100],
  ])('the colour a %d, b %d lies %d from the natural range', (a, b, expected) => {
    expect(colourDistance(a, b)).toBeCloseTo(expected, 6);
  });

  it.each([
    [1, 100],
    [0.4753, 80],
    [0.1, 50],
    [0, 0],
  ])('a cheek overlap of %d scores %d', (overlap, score) => {
    expect(evenLightScore(overlap)).toBe(score);
  });

  it('counts a cell by the share of it inside the crop', () => {
    const inside = backgroundInCrop(grid(), { x: 150, y: 50, width: 100, height: 100 });
    // A quarter of each of four cells: two busy, two plain.
    expect(inside.count).toBeCloseTo(1000, 3);
    expect(inside.gradient).toBeCloseTo(250 * (120 + 120 + 20 + 20), 1);
  });
});

describe('the advice and the chips', () => {
  it('tells the eye distance, the limit and the crop against the output', () => {
    const [resolution] = photoChecks({ ...good, eyeDistance: 61.3 }, { x: 0, y: 0, width: 412.4, height: 549.3 }, output);
    expect(resolution.advice).toBe(
      'The eyes are 61 px apart; ID rules ask for 90. Use a larger photo. The crop is 412 × 549 px for an output of 600 × 800, so it will be enlarged and look soft.',
    );
  });

  it.each([
    ['a crop of the output size', 600, 800, '600 × 800 px for an output of 600 × 800.'],
    ['a larger crop', 1200, 1600, '1200 × 1600 px for an output of 600 × 800.'],
    ['a crop a fraction of a pixel short, which rounds to the size', 599.6, 799.5, '600 × 800 px for an output of 600 × 800.'],
    ['a smaller crop', 412.4, 549.3, '412 × 549 px for an output of 600 × 800, so it will be enlarged and look soft.'],
    ['a crop only too short', 700, 799, '700 × 799 px for an output of 600 × 800, so it will be enlarged and look soft.'],
  ])('tells the crop against the output for %s', (_case, width, height, ending) => {
    const [resolution] = photoChecks(good, { x: 10, y: 20, width, height }, output);
    expect(resolution.advice).toBe(`The eyes are 120 px apart; ID rules ask for 90. The crop is ${ending}`);
    // The verdict is the eyes' alone: a crop only changes what the advice says of it.
    expect(resolution.passed).toBe(true);
  });

  it('names the pose angles it knows', () => {
    const pose = (facts: PhotoFacts) => photoChecks(facts, plainCrop, output).find((check) => check.kind === 'head-pose')!;
    expect(pose({ ...good, yawDegrees: -12.4 })).toMatchObject({ value: 12.4, passed: false, label: 'Head turned' });
    expect(pose({ ...good, yawDegrees: -12.4 }).advice).toContain('turned 12°, nodded 1°, tilted 1°');
    expect(pose({ ...good, yawDegrees: null, pitchDegrees: null }).advice).toContain('The head is tilted 1°;');
  });

  it('makes one chip per label, joining the advice of the checks under it', () => {
    const chips = failedChips(photoChecks({ ...good, brightShare: 0.05, meanLuminance: 0.85, background: grid(0.85), eyeOpening: 0 }, plainCrop, output));
    expect(chips.map((chip) => chip.label)).toEqual(['Eyes closed?', 'Over- or underexposed']);
    expect(chips[1].advice).toContain('5.0 % of the face is burnt out');
    expect(chips[1].advice).toContain('mean brightness is 0.85');
  });

  it('names the chips on the summary by their labels, and names nothing without one', () => {
    const facts = { ...good, eyeDistance: 50, yawDegrees: 12, eyeOpening: 0 };
    expect(chipNames(failedChips(photoChecks(facts, plainCrop, output)))).toBe('Low resolution, Eyes closed?, Head turned');
    expect(chipNames(failedChips(photoChecks(good, plainCrop, output)))).toBe('');
  });
});
