import { describe, expect, it } from 'vitest';
import { chinTexture } from './chinTexture';
import { meshChinPoint, meshEyeCorners, type Pixels, type Point } from './photoFacts';

// A synthetic face on a 200 × 250 picture, drawn in the face's own units (eye distances across
// the eye line and down from it): eyes 40 px apart about (100, 100), the chin point 1.5 below.
const size = { width: 200, height: 250 };
const eyes = { x: 100, y: 100 };
const eyeDistance = 40;
const chinDepth = 1.5;

/** A steady pseudo-random value in 0–1 for a cell of the face's own grid. */
function noise(column: number, row: number): number {
  let h = Math.imul(column * 374761393 + row * 668265263, 1274126177) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 1103515245) >>> 0;
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

/** A beard: coarse dark grains, a twentieth of an eye distance wide, from `from` to `to` eye distances below the eye line. */
interface Beard {
  from: number;
  to: number;
}

/** Skin with a faint grain, a beard where one is given; the head leaning `roll` degrees in the picture. */
function portrait(beard: Beard | null, roll = 0, power = 1): Pixels {
  const turn = (roll * Math.PI) / 180;
  const data = new Uint8ClampedArray(size.width * size.height * 4);
  for (let y = 0; y < size.height; y++) {
    for (let x = 0; x < size.width; x++) {
      // The pixel's centre in face units, turned back by the lean.
      const dx = x + 0.5 - eyes.x;
      const dy = y + 0.5 - eyes.y;
      const across = (dx * Math.cos(turn) + dy * Math.sin(turn)) / eyeDistance;
      const down = (-dx * Math.sin(turn) + dy * Math.cos(turn)) / eyeDistance;
      const cell = [Math.floor(across * 20), Math.floor(down * 20)] as const;
      const inBeard = beard !== null && down >= beard.from && down <= beard.to && Math.abs(across) < 0.6;
      const value = inBeard ? 60 + 90 * noise(...cell) : 170 + 6 * noise(...cell);
      const shown = 255 * (value / 255) ** power;
      data.set([shown, shown, shown, 255], (y * size.width + x) * 4);
    }
  }
  return { data, width: size.width, height: size.height };
}

/** A mesh of 468 points with the eyes' corners and the chin set, leaning with the picture. */
function mesh(roll = 0): Point[] {
  const turn = (roll * Math.PI) / 180;
  const place = (across: number, down: number): Point => ({
    x: eyes.x + eyeDistance * (across * Math.cos(turn) - down * Math.sin(turn)),
    y: eyes.y + eyeDistance * (across * Math.sin(turn) + down * Math.cos(turn)),
  });
  const points = Array.from({ length: 468 }, () => place(0, 0.5));
  points[meshEyeCorners.left[0]] = place(-0.75, 0);
  points[meshEyeCorners.left[1]] = place(-0.25, 0);
  points[meshEyeCorners.right[0]] = place(0.75, 0);
  points[meshEyeCorners.right[1]] = place(0.25, 0);
  points[meshChinPoint] = place(0, chinDepth);
  return points;
}

const endingAtChin: Beard = { from: 0.9, to: chinDepth };
const runningOn: Beard = { from: 0.9, to: chinDepth + 0.4 };

describe('the texture at the chin', () => {
  it.each<[string, Beard | null, { above: [number, number]; below: [number, number] }]>([
    ['a beard that ends at the chin point', endingAtChin, { above: [5, Infinity], below: [0, 0.3] }],
    ['a beard that runs on below it', runningOn, { above: [5, Infinity], below: [0.6, 1.4] }],
    ['a shaven chin', null, { above: [0.7, 1.4], below: [0.7, 1.4] }],
  ])('reads %s', (_case, beard, expected) => {
    const texture = chinTexture(mesh(), portrait(beard));
    expect(texture).not.toBeNull();
    const { aboveChin, belowChin } = texture!;
    expect(aboveChin).toBeGreaterThanOrEqual(expected.above[0]);
    expect(aboveChin).toBeLessThanOrEqual(expected.above[1]);
    expect(belowChin).toBeGreaterThanOrEqual(expected.below[0]);
    expect(belowChin).toBeLessThanOrEqual(expected.below[1]);
  });

  it.each<[string, number, number]>([
    ['a head leaning 20° in the picture', 20, 1],
    ['a photo made darker (its values to the power 1.8)', 0, 1.8],
    ['a photo made brighter (to the power 0.6)', 0, 0.6],
  ])('reads a beard alike on %s', (_case, roll, power) => {
    const upright = chinTexture(mesh(), portrait(endingAtChin))!;
    const changed = chinTexture(mesh(roll), portrait(endingAtChin, roll, power))!;
    // Within a fifth either way: the resampled grains and the floor under the logarithm differ a little.
    expect(changed.aboveChin / upright.aboveChin).toBeGreaterThan(0.8);
    expect(changed.aboveChin / upright.aboveChin).toBeLessThan(1.25);
    expect(changed.belowChin / upright.belowChin).toBeGreaterThan(0.8);
    expect(changed.belowChin / upright.belowChin).toBeLessThan(1.25);
  });

  it('takes two flat areas for alike', () => {
    const flat = { data: new Uint8ClampedArray(size.width * size.height * 4).fill(128), ...size };
    expect(chinTexture(mesh(), flat)).toEqual({ aboveChin: 1, belowChin: 1 });
  });

  it('needs the eyes and the chin of the mesh', () => {
    expect(chinTexture(mesh().slice(0, meshChinPoint), portrait(null))).toBeNull();
    expect(chinTexture([], portrait(null))).toBeNull();
  });
});
