import { describe, expect, it } from 'vitest';
import { chinFromProportions, chinPerLipCrease, faceAboveBeard, meshLipCrease } from './beardChin';
import { meshEyeCorners, type Point } from '../checks/photoFacts';
import type { FaceGeometry } from './types';

/** A mesh of 468 points with only the eye corners and the lip crease placed; the eyes' middle at (100, `eyesY`). */
function meshWith(eyesY: number, creaseY: number | null, eyeTilt = 0): Point[] {
  const mesh: Point[] = Array.from({ length: 468 }, () => ({ x: 0, y: 0 }));
  // The left eye's corners 10 px either side of (80, eyesY − tilt), the right eye's of (120, eyesY + tilt).
  const [leftOuter, leftInner] = meshEyeCorners.left;
  const [rightOuter, rightInner] = meshEyeCorners.right;
  mesh[leftOuter] = { x: 70, y: eyesY - eyeTilt };
  mesh[leftInner] = { x: 90, y: eyesY - eyeTilt };
  mesh[rightOuter] = { x: 130, y: eyesY + eyeTilt };
  mesh[rightInner] = { x: 110, y: eyesY + eyeTilt };
  if (creaseY === null) mesh.length = meshLipCrease;
  else mesh[meshLipCrease] = { x: 100, y: creaseY };
  return mesh;
}

describe('chinFromProportions', () => {
  it.each([
    ['a level face', meshWith(100, 150), 100 + chinPerLipCrease * 50],
    ['a face whose eyes are not level, from the eyes\' middle', meshWith(100, 150, 6), 100 + chinPerLipCrease * 50],
    ['a smaller face lower in the picture', meshWith(300, 320), 300 + chinPerLipCrease * 20],
    ['a mesh without the lip crease', meshWith(100, null), null],
    ['a crease at the eyes\' height', meshWith(100, 100), null],
  ])('places the chin for %s', (_name, mesh, expected) => {
    const chin = chinFromProportions(mesh);
    if (expected === null) expect(chin).toBeNull();
    else expect(chin).toBeCloseTo(expected, 9);
  });
});

describe('faceAboveBeard', () => {
  // The proportions put this face's chin at 164.5; the mesh's chin point is lower, at a beard's end.
  const face: FaceGeometry = { centerX: 100, eyeLineY: 100, chinY: 170, faceTopY: 40, width: 40 };
  const mesh = meshWith(100, 150);
  const beardEnd = { aboveChin: 3.9, belowChin: 0.24 };

  it.each([
    ['a beard that ends at the chin point', face, mesh, beardEnd, 164.5],
    ['a beard that runs on below the chin point', face, mesh, { aboveChin: 3.9, belowChin: 0.6 }, 170],
    ['a shaven chin', face, mesh, { aboveChin: 1.1, belowChin: 0.3 }, 170],
    ['a chin whose texture was not read', face, mesh, null, 170],
    ['a beard\'s end above where the proportions put the chin', { ...face, chinY: 160 }, mesh, beardEnd, 160],
    ['a mesh without the lip crease', face, meshWith(100, null), beardEnd, 170],
  ])('frames %s on its chin', (_name, located, points, chin, expectedChin) => {
    const framed = faceAboveBeard(located, points, chin);
    expect(framed.chinY).toBeCloseTo(expectedChin, 9);
    expect({ ...framed, chinY: 0 }).toEqual({ ...located, chinY: 0 });
  });
});
