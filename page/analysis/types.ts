import type { CropRect } from '../crop/cropRect';
import type { FaceMeshes, PhotoFacts } from '../checks/photoFacts';
import type { PhotoCheck } from '../checks/photoChecks';
import type { ChinTexture } from '../checks/chinTexture';

export type { CropRect };

/** The size each saved photo is written at, in pixels. */
export interface OutputSize {
  width: number;
  height: number;
}

/** A located face, in the pixels of the bitmap it was found in (or scaled to source pixels). */
export interface FaceGeometry {
  /** x of the midpoint between the two eye points. */
  centerX: number;
  /** y of the midpoint between the two eye points. */
  eyeLineY: number;
  chinY: number;
  /** Top of the face (forehead or face box), below the top of the head. */
  faceTopY: number;
  /** Distance between the two eye points. */
  width: number;
  /** The eye line's angle against the horizontal, in degrees; known when the eye points were. */
  tiltDegrees?: number;
  /**
   * The head's midline (chin to forehead) against the vertical, in degrees, clockwise on screen;
   * known from the face mesh. Steadier than the eye line, which follows the gaze and the eyelids.
   */
  rollDegrees?: number;
  /** How many other faces of a size that matters the picture holds; known when all were seen. */
  otherFaces?: number;
  /** The next widest face's eye distance as a share of this one's, 0 without one; known when all were seen. */
  otherFaceShare?: number;
  /** The landmarker's meshes the face was chosen from, in the same pixels; none from the detector. */
  mesh?: FaceMeshes;
}

/**
 * A photo as the page holds it: a decoded picture of it, no larger than the screen needs, and the
 * photo's own upright size, in whose pixels crops are measured.
 */
export interface PhotoImage {
  /** The whole photo, upright, at most the photo's size; drawn stretched to `width` × `height`. */
  picture: ImageBitmap;
  width: number;
  height: number;
}

/** What the analysis proposes for one decoded photo. */
export interface AnalysisResult {
  /** The very photo that was analysed, still owned by the caller. */
  image: PhotoImage;
  crop: CropRect;
  /** False when `crop` is the centred default crop. */
  faceFound: boolean;
  /** What was seen of the faces; null when none was found. */
  faces: FaceFacts | null;
  /** What the photo checks read, measured on the face's mesh; null without a face or a mesh. */
  facts: PhotoFacts | null;
  /** The checks on the proposed crop at the output size; none without facts. */
  checks: PhotoCheck[];
  /** Why a person should look at `crop` before it is saved, in plain words; empty when it is sure. */
  doubts: readonly string[];
}

/** What the analysis saw of the faces, beyond the crop it proposed. */
export interface FaceFacts {
  /** Angle of the chosen face's eye line against the horizontal, in degrees, either way. */
  tiltDegrees: number;
  /** Other faces at least 60 % the size of the chosen one (eye distance). */
  otherFaces: number;
  /** Which pass found the face: the whole working copy, a window on the person, or the tiles. */
  foundBy?: 'whole' | 'window' | 'tiles';
  /** How the crown was found, in the photo's pixels. */
  crown?: CrownFacts;
  /** The head's midline against the vertical, in degrees, clockwise on screen; known from the face mesh. */
  rollDegrees?: number;
  /** The next widest face's eye distance as a share of the chosen one's; 0 when no other was seen. */
  otherFaceShare?: number;
  /** The chosen face in the photo's pixels, as the crop was framed on it. */
  geometry?: FaceGeometry;
  /** The texture at the chin, a beard's sign; known when the face had a mesh and its pixels were read. */
  chin?: ChinTexture;
  /** Present when the crop was turned to level the eyes; `madeSmaller` when the photo's edges cut it down. */
  levelled?: { madeSmaller: boolean };
}

/** The crown the crop was framed from, and the two values it was chosen between. */
export interface CrownFacts {
  how: 'traced' | 'estimated';
  y: number;
  /** Where the face's proportions put it. */
  estimate: number;
  /** The traced line, whether used or refused; null when none was found. */
  trace: number | null;
}
