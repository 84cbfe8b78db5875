// ID-photo framing: the head from crown to chin fills a given share of the crop, the crown sits a
// given margin below the top edge, and the crop is centred on the eyes. Pure and unrounded.
import { clampCrop, maxCropHeight, type CropRect } from '../crop/cropRect';
import type { FaceGeometry } from './types';

/** Crown-to-chin distance as a fraction of the crop height, on an ID card. */
export const headFraction = 0.6;
/** Distance from the crop's top edge down to the crown, as a fraction of the crop height, on an ID card. */
export const crownMargin = 0.08;

/** Where the head goes in the crop, each as a fraction of the crop height. */
export interface HeadRule {
  /** Crown to chin. */
  headShare: number;
  /** The crop's top edge to the crown. */
  crownMargin: number;
}

/** The ID-card rule, the tool's default. */
export const idCardHead: Readonly<HeadRule> = Object.freeze({ headShare: headFraction, crownMargin });
/** Height of the crown above `faceTopY`, in face spans, when no measured crown line is usable. */
export const crownEstimate = 0.35;
/** Farthest a measured crown line may lie above `faceTopY`, in face spans. */
export const crownReach = 1.5;

/** Every position and size of the face multiplied by one factor. */
export function scaleFace(face: FaceGeometry, factor: number): FaceGeometry {
  return {
    centerX: face.centerX * factor,
    eyeLineY: face.eyeLineY * factor,
    chinY: face.chinY * factor,
    faceTopY: face.faceTopY * factor,
    width: face.width * factor,
  };
}

/** The crown to frame from: the measured line when plausible for this face, else an estimate. */
export function chooseCrown(face: FaceGeometry, crownLine: number | null): number {
  const span = face.chinY - face.faceTopY;
  // A line below the forehead or far above it is a segmentation slip; it is dropped, not clamped.
  if (crownLine !== null && crownLine >= face.faceTopY - crownReach * span && crownLine <= face.faceTopY) {
    return crownLine;
  }
  return face.faceTopY - crownEstimate * span;
}

/** The ID-photo crop of the aspect for a face in source pixels, kept inside the image. */
export function frameFace(
  face: FaceGeometry,
  crownLine: number | null,
  aspect: number,
  imageWidth: number,
  imageHeight: number,
  rule: HeadRule = idCardHead,
): CropRect {
  const crown = chooseCrown(face, crownLine);
  const height = Math.min((face.chinY - crown) / rule.headShare, maxCropHeight(aspect, imageWidth, imageHeight));
  const width = height * aspect;
  const rect = { x: face.centerX - width / 2, y: crown - rule.crownMargin * height, width, height };
  return clampCrop(rect, imageWidth, imageHeight);
}
