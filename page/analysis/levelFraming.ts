// Framing a tilted head in a turned crop: the crop is turned by the eye line's tilt, so the eyes
// are level in the output, and the head rule is applied along the head's own axes. Pure.
import { chooseCrown, type HeadRule } from './framing';
import type { CropRect } from '../crop/cropRect';
import type { FaceGeometry } from './types';

/** The least tilt, in degrees, worth turning the crop for: less is not seen in an ID photo. */
export const minLevelledDegrees = 1;
/** The most tilt, in degrees, a turned crop levels; a head leaning further is a pose to retake. */
export const maxLevelledDegrees = 20;

/** A turned crop and whether the photo's edges made it smaller than the rule asks. */
export interface LevelledCrop {
  crop: CropRect;
  madeSmaller: boolean;
}

/** The eye line's tilt the crop is turned by, clockwise on screen; the midline's when the eyes gave none. */
export function tiltOf(face: FaceGeometry): number | null {
  return face.tiltDegrees ?? face.rollDegrees ?? null;
}

/** Whether a head of this tilt gets a turned crop. */
export function isLevelled(tilt: number | null): tilt is number {
  return tilt !== null && Math.abs(tilt) >= minLevelledDegrees && Math.abs(tilt) <= maxLevelledDegrees;
}

/**
 * The crop of the aspect turned by the face's tilt, framed by the rule in its own frame and made
 * smaller about the eyes until it lies inside the image; null when the tilt is outside the range a
 * turn levels. The crown stays where it was measured, as the head's top is about as high however
 * it leans; the chin, below the eyes along the midline, is that much farther from them.
 */
export function frameLevelledFace(
  face: FaceGeometry,
  crownLine: number | null,
  aspect: number,
  imageWidth: number,
  imageHeight: number,
  rule: HeadRule,
): LevelledCrop | null {
  const tilt = tiltOf(face);
  if (!isLevelled(tilt)) return null;
  const turn = (tilt * Math.PI) / 180;
  const cos = Math.cos(turn);
  const sin = Math.sin(turn);
  // Along the crop's own vertical axis, measured from the eyes.
  const crownAbove = face.eyeLineY - chooseCrown(face, crownLine).y;
  const chinBelow = (face.chinY - face.eyeLineY) / cos;
  const height = (crownAbove + chinBelow) / rule.headShare;
  const width = height * aspect;
  const top = -crownAbove - rule.crownMargin * height;
  // The crop's corners about the eyes, in its own frame, then turned into the photo.
  const corners = [
    [-width / 2, top],
    [width / 2, top],
    [-width / 2, top + height],
    [width / 2, top + height],
  ].map(([x, y]) => ({ x: x * cos - y * sin, y: x * sin + y * cos }));
  const fit = Math.min(1, ...corners.map((corner) => shareInside(face.centerX, corner.x, imageWidth)), ...corners.map((corner) => shareInside(face.eyeLineY, corner.y, imageHeight)));
  const scale = Math.max(fit, 0);
  const centreDown = (top + height / 2) * scale;
  const centreX = face.centerX - centreDown * sin;
  const centreY = face.eyeLineY + centreDown * cos;
  const crop = { x: centreX - (width * scale) / 2, y: centreY - (height * scale) / 2, width: width * scale, height: height * scale, angle: tilt };
  return { crop, madeSmaller: scale < 1 - 1e-9 };
}

/** How much of an offset from `origin` stays within 0 to `length`, as a share of it. */
function shareInside(origin: number, offset: number, length: number): number {
  if (offset > 0) return (length - origin) / offset;
  if (offset < 0) return -origin / offset;
  return 1;
}
