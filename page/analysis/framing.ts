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
  /** Turn the crop so a tilted head's eyes are level in the output; absent is upright. */
  levelEyes?: boolean;
}

/** The ID-card rule, the tool's default. */
export const idCardHead: Readonly<HeadRule> = Object.freeze({ headShare: headFraction, crownMargin });
/**
 * Height of the crown above the mesh's forehead point (`faceTopY`), in its top-to-chin spans, when
 * no traced crown line is usable: the median over the labelled portraits (0.23–0.69 there; the
 * estimate alone is off by about 2 % of the crop height, the trace by a fraction of that).
 */
export const crownEstimate = 0.44;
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

/** The crown a face is framed from, and what it was chosen from, in the face's pixels. */
export interface CrownChoice {
  y: number;
  /** Traced: the measured line was plausible; estimated: it was missing or refused. */
  how: 'traced' | 'estimated';
  /** Where the face's proportions put the crown. */
  estimate: number;
  /** The measured line, plausible or not; null when none was found. */
  trace: number | null;
}

/** The crown the face's own proportions give: `crownEstimate` spans above its top. */
export function estimatedCrown(face: FaceGeometry): number {
  return face.faceTopY - crownEstimate * (face.chinY - face.faceTopY);
}

/** The crown to frame from: the measured line when plausible for this face, else the estimate. */
export function chooseCrown(face: FaceGeometry, crownLine: number | null): CrownChoice {
  const span = face.chinY - face.faceTopY;
  const estimate = estimatedCrown(face);
  // A line below the forehead or far above it is a segmentation slip; it is dropped, not clamped.
  if (crownLine !== null && crownLine >= face.faceTopY - crownReach * span && crownLine <= face.faceTopY) {
    return { y: crownLine, how: 'traced', estimate, trace: crownLine };
  }
  return { y: estimate, how: 'estimated', estimate, trace: crownLine };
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
  const crown = chooseCrown(face, crownLine).y;
  const height = Math.min((face.chinY - crown) / rule.headShare, maxCropHeight(aspect, imageWidth, imageHeight));
  const width = height * aspect;
  const rect = { x: face.centerX - width / 2, y: crown - rule.crownMargin * height, width, height };
  return clampCrop(rect, imageWidth, imageHeight);
}
