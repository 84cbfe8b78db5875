// The two face locators: MediaPipe's face landmarker (dense mesh) everywhere, and its short-range
// face detector as a second try on window samples. Each keeps only plausible upright faces and
// returns the one with the widest eye distance, in the pixels of the image it looked at.
import { FaceDetector, FaceLandmarker } from '@mediapipe/tasks-vision';
import { meshesFromLandmarker, type LandmarkerFaces } from '../checks/photoFacts';
import type { FaceGeometry } from './types';
import { knownPixels } from './imageServices';
import { createVisionTask, modelSource, taskCanvas } from './visionRuntime';

/** A normalized point: fractions of the image's width and height. */
export interface NormalizedPoint {
  x: number;
  y: number;
}

/** The parts of a detector result that the fallback locator reads; the box is in whole pixels. */
export interface FaceDetection {
  boundingBox?: { originX: number; originY: number; width: number; height: number };
  keypoints: NormalizedPoint[];
}

/** Face-mesh indices: outer eye corners, chin and upper forehead on the midline. */
export const meshEyeA = 33;
export const meshEyeB = 263;
export const meshChin = 152;
export const meshForehead = 10;

/**
 * How far the mesh's chin point sits below the chin's skin outline, in the mesh's forehead-to-chin
 * spans: it lies in the chin's shadow, or at a beard's end. The median over the labelled portraits
 * (left out one at a time, the rest put the chin within 0.5 % of the crop height on 9 in 10).
 */
export const meshChinDrop = 0.0145;

/** A chin closer than this many eye distances below the eyes is not a plausible face. */
const minChinDrop = 0.3;
/** The detector's eye line must lie in the upper part of its box, down to this share. */
const maxEyeLineInBox = 0.55;

export const faceLandmarkerModel = '/mediapipe/face_landmarker.task';
export const faceDetectorModel = '/mediapipe/blaze_face_short_range.tflite';

// Filled once by a successful set-up and kept for the page's lifetime.
let landmarker: FaceLandmarker | null = null;
let detector: FaceDetector | null = null;
// The landmarker's own canvas, whose WebGL context `wakeLandmarker` makes current.
let landmarkerCanvas: HTMLCanvasElement | OffscreenCanvas | null = null;

/**
 * Creates the landmarker and then the fallback detector. The landmarker's failure fails the whole
 * set-up; without the detector the tool still works, so that failure is only logged.
 */
export async function loadFaceModels(): Promise<void> {
  const canvas = taskCanvas();
  landmarker = await createVisionTask(async (runtime) =>
    FaceLandmarker.createFromOptions(runtime, {
      baseOptions: { ...(await modelSource(faceLandmarkerModel)), delegate: 'CPU' },
      canvas,
      runningMode: 'IMAGE',
      numFaces: 4,
      // No blendshapes: the photo checks tell closed eyes from the eyelids of the mesh.
      // The head's turn and nod for the photo checks; under a millisecond on top of the mesh
      // (see the checks benchmark).
      outputFacialTransformationMatrixes: true,
      minFaceDetectionConfidence: 0.3,
      minFacePresenceConfidence: 0.3,
    }),
  );
  landmarkerCanvas = canvas;
  try {
    detector = await createVisionTask(async (runtime) =>
      FaceDetector.createFromOptions(runtime, {
        baseOptions: { ...(await modelSource(faceDetectorModel)), delegate: 'CPU' },
        canvas: taskCanvas(),
        runningMode: 'IMAGE',
        minDetectionConfidence: 0.3,
      }),
    );
  } catch (error) {
    console.error('fallback face detector unavailable', error);
  }
}

/** True when the eye line is flatter than the image diagonal, on normalized coordinates. */
export function isEyeLineLevel(a: NormalizedPoint, b: NormalizedPoint): boolean {
  return Math.abs(b.y - a.y) < Math.abs(b.x - a.x);
}

/** Eye midpoint, eye distance and the eye line's tilt in pixels, from two normalized eye points. */
function eyesInPixels(a: NormalizedPoint, b: NormalizedPoint, imageWidth: number, imageHeight: number) {
  const dx = (b.x - a.x) * imageWidth;
  const dy = (b.y - a.y) * imageHeight;
  return {
    centerX: ((a.x + b.x) / 2) * imageWidth,
    eyeLineY: ((a.y + b.y) / 2) * imageHeight,
    // Not Math.hypot: engines round it differently in the last bit, and the crown window, centred
    // on the eyes two distances either side, then puts the face a hair either side of a half pixel.
    width: Math.sqrt(dx * dx + dy * dy),
    // Whichever eye comes first: a level line has dx far from 0.
    tiltDegrees: (Math.atan(dy / dx) * 180) / Math.PI,
  };
}

/** A second face counts when its eyes are at least this share of the chosen face's apart. */
export const otherFaceShare = 0.6;

/**
 * The widest face, with how many other faces of a size that matters the photo holds and how wide
 * the next widest is. A face whose eye midpoint lies within half an eye distance of one already
 * counted is the same face found twice.
 */
export function widestWithOthers(faces: readonly FaceGeometry[]): FaceGeometry | null {
  let best: FaceGeometry | null = null;
  for (const face of faces) if (best === null || face.width > best.width) best = face;
  if (best === null) return null;
  const counted: FaceGeometry[] = [best];
  let nextWidest = 0;
  for (const face of faces) {
    const sameAsCounted = counted.some(
      (other) => Math.hypot(face.centerX - other.centerX, face.eyeLineY - other.eyeLineY) < other.width / 2,
    );
    if (sameAsCounted) continue;
    nextWidest = Math.max(nextWidest, face.width);
    if (face.width >= otherFaceShare * best.width) counted.push(face);
  }
  return { ...best, otherFaces: counted.length - 1, otherFaceShare: nextWidest / best.width };
}

/** The widest plausible face among face meshes; the earlier one wins a tie. */
export function bestFaceFromLandmarks(
  faceLandmarks: NormalizedPoint[][],
  imageWidth: number,
  imageHeight: number,
): FaceGeometry | null {
  const plausible: FaceGeometry[] = [];
  for (const mesh of faceLandmarks) {
    const a = mesh[meshEyeA];
    const b = mesh[meshEyeB];
    const chin = mesh[meshChin];
    const forehead = mesh[meshForehead];
    if (!a || !b || !chin || !forehead || !isEyeLineLevel(a, b)) continue;
    const faceTopY = forehead.y * imageHeight;
    const meshChinY = chin.y * imageHeight;
    const face: FaceGeometry = {
      ...eyesInPixels(a, b, imageWidth, imageHeight),
      chinY: meshChinY - meshChinDrop * (meshChinY - faceTopY),
      faceTopY,
      rollDegrees: (Math.atan2((forehead.x - chin.x) * imageWidth, (chin.y - forehead.y) * imageHeight) * 180) / Math.PI,
    };
    // A chin hardly below the eyes or a forehead below them is a bad or upside-down mesh.
    if (meshChinY - face.eyeLineY < minChinDrop * face.width || face.faceTopY > face.eyeLineY) continue;
    plausible.push(face);
  }
  return widestWithOthers(plausible);
}

/** A landmarker result as `faceFromLandmarker` reads it. */
export interface LandmarkerResult extends LandmarkerFaces {
  faceLandmarks: NormalizedPoint[][];
}

/**
 * The widest plausible face of a landmarker result, carrying the meshes it was chosen from in the
 * image's pixels, so the photo checks can measure it.
 */
export function faceFromLandmarker(result: LandmarkerResult, imageWidth: number, imageHeight: number): FaceGeometry | null {
  const face = bestFaceFromLandmarks(result.faceLandmarks, imageWidth, imageHeight);
  if (face === null) return null;
  const whole = { x: 0, y: 0, width: imageWidth, height: imageHeight };
  const mesh = meshesFromLandmarker(result, whole, { x: face.centerX, y: face.eyeLineY });
  return mesh === null ? face : { ...face, mesh };
}

/** The widest plausible face among detector boxes; the earlier one wins a tie. */
export function bestFaceFromDetections(
  detections: FaceDetection[],
  imageWidth: number,
  imageHeight: number,
): FaceGeometry | null {
  const plausible: FaceGeometry[] = [];
  for (const detection of detections) {
    const box = detection.boundingBox;
    if (!box || detection.keypoints.length < 2) continue;
    const [a, b] = detection.keypoints;
    if (!isEyeLineLevel(a, b)) continue;
    const face: FaceGeometry = {
      ...eyesInPixels(a, b, imageWidth, imageHeight),
      chinY: box.originY + box.height,
      faceTopY: box.originY,
    };
    // Eyes in the lower part of the box mean an upside-down or misplaced box.
    if (face.eyeLineY > box.originY + maxEyeLineInBox * box.height) continue;
    plausible.push(face);
  }
  return widestWithOthers(plausible);
}

/**
 * The widest plausible face by the face mesh, or null without a landmarker or a face. The model
 * gets the bitmap's pixels when they are known (the analysis's own bitmaps): uploading them costs
 * the engine less than uploading the bitmap.
 */
export function locateFaceByLandmarks(image: ImageBitmap): FaceGeometry | null {
  if (landmarker === null) return null;
  const pixels = knownPixels(image);
  const input = pixels === undefined ? image : new ImageData(pixels.data, pixels.width, pixels.height);
  return faceFromLandmarker(landmarker.detect(input), image.width, image.height);
}

/**
 * Makes the landmarker's WebGL context the current one with a one-pixel read, in a task before
 * its call: WebKitGTK's switch from another task's context costs that call several ms more.
 */
export function wakeLandmarker(): void {
  const gl = landmarkerCanvas?.getContext('webgl2') as WebGL2RenderingContext | null | undefined;
  gl?.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
}

/** The widest plausible face by the short-range detector, or null without a detector or a face. */
export function locateFaceByDetector(image: ImageBitmap): FaceGeometry | null {
  if (detector === null) return null;
  const result = detector.detect(image);
  return bestFaceFromDetections(result.detections, image.width, image.height);
}
