// Where the chin goes when a beard hides it. The landmarker may take a beard's end for the jaw;
// then the chin is placed by the face's proportions above the beard instead. Pure.
import type { ChinTexture } from '../checks/chinTexture';
import { beardEndsAtChin } from '../checks/cropDoubts';
import { meshEyeCorners, type Point } from '../checks/photoFacts';
import type { FaceGeometry } from './types';

/** The face mesh's point in the crease between the lower lip and the chin, on the midline. */
export const meshLipCrease = 18;

/**
 * The chin's depth below the eyes in multiples of the lip crease's depth below them. Fitted on the
 * 40 labelled portraits without a beard or stubble (the median of 1.21–1.38); left out one at a
 * time, it puts the labelled chin within 1 % of the crop height on 31 of 40 and within 1.4 % on
 * 9 in 10 (the mesh's own chin point, where no beard misleads it, within 1 % on all 40). The
 * crease lies above where a beard grows thick, so the beard's end does not move it.
 */
export const chinPerLipCrease = 1.29;

const middle = (a: Point, b: Point): Point => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

/** The chin's y from the eyes and the lip crease of a face mesh, in its pixels; null without those points. */
export function chinFromProportions(mesh: readonly Point[]): number | null {
  const points = [...meshEyeCorners.left, ...meshEyeCorners.right, meshLipCrease].map((index) => mesh[index]);
  if (points.some((point) => point === undefined)) return null;
  const eyes = middle(middle(mesh[meshEyeCorners.left[0]], mesh[meshEyeCorners.left[1]]), middle(mesh[meshEyeCorners.right[0]], mesh[meshEyeCorners.right[1]]));
  const crease = mesh[meshLipCrease];
  if (!(crease.y > eyes.y)) return null;
  return eyes.y + chinPerLipCrease * (crease.y - eyes.y);
}

/**
 * The face to frame: as located, unless its chin point sits at the end of a beard, when the chin
 * moves to where the proportions put it (only ever up: a beard's end lies below the jaw).
 */
export function faceAboveBeard(face: FaceGeometry, mesh: readonly Point[], chin: ChinTexture | null): FaceGeometry {
  if (chin === null || !beardEndsAtChin(chin)) return face;
  const chinY = chinFromProportions(mesh);
  return chinY === null || chinY >= face.chinY ? face : { ...face, chinY };
}
