// The analysis of one decoded photo: find the face on a copy of at most 1024 pixels (by landmarks
// on the whole copy, else in square windows at the head end of the person region, else by the
// detector over tiles of the copy for a face too small for both), measure the crown line, and
// frame the face in source pixels; then measure what the photo checks read of the face and check
// the proposed crop. Without a face, the centred default crop.
import { locateFaceByDetector, locateFaceByLandmarks, wakeLandmarker } from './faceLocators';
import { chooseCrown, frameFace, idCardHead, scaleFace, type HeadRule } from './framing';
import { frameLevelledFace } from './levelFraming';
import { defaultCrop } from '../crop/cropRect';
import { withDoubts } from '../checks/cropDoubts';
import { chinTexture } from '../checks/chinTexture';
import { faceAboveBeard } from './beardChin';
import { browserImageServices, type ImageServices } from './imageServices';
import { ModelTurns } from './modelTurns';
import { evenCrownSample } from './crownExposure';
import { findCrownLine, findPersonWindows, type CrownReading } from './personSegmenter';
import { roundHalfUp, type PersonWindows } from './segmentation';
import { photoChecks } from '../checks/photoChecks';
import { measurePhotoFacts, type FaceMeshes, type PersonMask, type PhotoFacts, type PhotoFactsInput } from '../checks/photoFacts';
import type { AnalysisResult, CropRect, FaceFacts, FaceGeometry, OutputSize, PhotoImage } from './types';

/** Longest side of the bitmap the models see for the whole photo. */
export const maxAnalysisSide = 1024;
/** Side of the square sample the models see for one window. */
export const windowSampleSize = 512;
/** Farthest a window face's eye line may lie below the person's top, in eye distances. */
export const windowReach = 3.5;

/** The model calls and image functions the analysis is made of; tests pass fakes. */
export interface AnalysisSteps {
  locateFaceByLandmarks(image: ImageBitmap): FaceGeometry | null;
  /** Readies the landmarker for its call on the whole copy, in a task before it; tests may leave it out. */
  wakeLandmarker?(): void;
  locateFaceByDetector(image: ImageBitmap): FaceGeometry | null;
  /** May pause between its own steps, with the models still held. */
  findCrownLine(image: ImageBitmap, face: FaceGeometry, pause: () => Promise<void>): Promise<CrownReading> | CrownReading;
  findPersonWindows(image: ImageBitmap): PersonWindows | null;
  /** What the photo checks read of the face; null leaves the checks out (the checks benchmark compares). */
  measureFacts: ((input: PhotoFactsInput) => PhotoFacts | null) | null;
  images: ImageServices;
  /** The crown's sample as the segmenter should see it, closing the given one if it makes another; without it, as drawn. */
  evenCrownSample?: (sample: ImageBitmap, face: FaceGeometry) => ImageBitmap;
}

export const modelSteps: AnalysisSteps = {
  locateFaceByLandmarks,
  wakeLandmarker,
  locateFaceByDetector,
  findCrownLine,
  findPersonWindows,
  measureFacts: measurePhotoFacts,
  images: browserImageServices,
  evenCrownSample,
};

// One queue for the models, whichever photo asks.
const modelTurns = new ModelTurns();

/**
 * Proposes the crop for a decoded photo at the output's aspect, in the photo's own pixels, and
 * checks it at the output's size. The working copy is made from the photo's picture unless that
 * already has the working size. The photo stays the caller's and comes back as `image`; the
 * working copy is released before returning, also on failure. `pause`, when given, is the pause
 * between model calls; it may throw to give the models up, and the analysis then fails with it.
 */
export async function analyzePhoto(
  image: PhotoImage,
  output: OutputSize,
  steps: AnalysisSteps = modelSteps,
  rule: HeadRule = idCardHead,
  pause?: () => Promise<void>,
): Promise<AnalysisResult> {
  const aspect = output.width / output.height;
  const imageWidth = image.width;
  const imageHeight = image.height;
  const scale = Math.min(1, maxAnalysisSide / Math.max(imageWidth, imageHeight));
  const workingWidth = roundHalfUp(imageWidth * scale);
  const workingHeight = roundHalfUp(imageHeight * scale);
  const { picture } = image;
  const copy =
    picture.width === workingWidth && picture.height === workingHeight
      ? null
      : await steps.images.resize(picture, workingWidth, workingHeight);
  try {
    // From here on the analysis holds the models, so two analyses in flight never interleave.
    const proposal = await modelTurns.take(async (pause): Promise<Omit<AnalysisResult, 'doubts'>> => {
      const working = copy ?? picture;
      let foundBy: FaceFacts['foundBy'] = 'whole';
      // The longest model call of the analysis, in a task of its own without the wake's cost.
      if (steps.wakeLandmarker) {
        steps.wakeLandmarker();
        await pause();
      }
      let face = steps.locateFaceByLandmarks(working);
      if (face === null) {
        foundBy = 'window';
        face = await locateFaceInWindows(working, steps, pause);
      }
      if (face === null) {
        foundBy = 'tiles';
        face = await locateFaceInTiles(working, steps, pause, picture);
      }
      if (face === null) {
        return { image, crop: defaultCrop(aspect, imageWidth, imageHeight), faceFound: false, faces: null, facts: null, checks: [] };
      }
      await pause();
      const crownLine = await crownLineOf(working, face, steps, pause);
      // The facts and checks in a task of their own: on top of the segmenter's call they held the
      // page's thread for over 50 ms.
      await pause();
      // A face the detector found has no mesh to measure: it gets no facts, and so no checks. The
      // chin is measured on the same pixels, read once for both.
      const read =
        face.mesh === undefined || steps.measureFacts === null
          ? null
          : { mesh: face.mesh, measure: steps.measureFacts, pixels: steps.images.pixels(working) };
      const chosenMesh = read === null ? [] : (read.mesh.meshes[read.mesh.chosen] ?? []);
      const chin = read === null ? null : chinTexture(chosenMesh, read.pixels);
      // 1 ÷ scale, not the ratio to the rounded copy size, so both axes scale alike.
      const back = 1 / scale;
      const inPhoto = scaleFace(faceAboveBeard(face, chosenMesh, chin), back);
      const lineInPhoto = crownLine.line === null ? null : crownLine.line * back;
      // The angles are the same at either scale.
      const levelled = rule.levelEyes
        ? frameLevelledFace({ ...inPhoto, tiltDegrees: face.tiltDegrees, rollDegrees: face.rollDegrees }, lineInPhoto, aspect, imageWidth, imageHeight, rule)
        : null;
      const crop = levelled?.crop ?? frameFace(inPhoto, lineInPhoto, aspect, imageWidth, imageHeight, rule);
      const crown = chooseCrown(inPhoto, lineInPhoto);
      const facts = read === null ? null : read.measure({ ...read.mesh, pixels: read.pixels, mask: crownLine.mask, toSource: back });
      return {
        image,
        crop,
        faceFound: true,
        faces: {
          tiltDegrees: face.tiltDegrees ?? 0,
          otherFaces: face.otherFaces ?? 0,
          foundBy,
          crown: { how: crown.how, y: crown.y, estimate: crown.estimate, trace: crown.trace },
          rollDegrees: face.rollDegrees,
          otherFaceShare: face.otherFaceShare ?? 0,
          geometry: inPhoto,
          ...(chin === null ? {} : { chin }),
          ...(levelled ? { levelled: { madeSmaller: levelled.madeSmaller } } : {}),
        },
        facts,
        checks: photoChecks(facts, crop, output),
      };
    }, pause);
    return withDoubts(proposal, rule);
  } finally {
    // The picture stays the caller's, but nothing reads its pixels after the analysis.
    steps.images.forget?.(picture);
    if (copy !== null) {
      steps.images.forget?.(copy);
      copy.close();
    }
  }
}

/**
 * Runs each model once on a picture of the working size, holding the models as an analysis does.
 * The engine sets a model up on its first call (100–300 ms each in WebKitGTK); done while the
 * user picks a folder, that wait no longer falls on the first photo. The face mesh runs only on a
 * face, so a face, when one is given, is drawn in the middle of the blank picture.
 */
export function warmUpModels(
  steps: AnalysisSteps = modelSteps,
  loadFace: () => Promise<ImageBitmap | null> = async () => null,
): Promise<void> {
  return modelTurns.take(async (pause) => {
    const face = await loadFace().catch(() => null);
    let picture: ImageBitmap;
    try {
      picture = warmUpPicture(maxAnalysisSide, Math.round(maxAnalysisSide * 0.75), steps.images, face);
    } finally {
      face?.close();
    }
    try {
      steps.locateFaceByLandmarks(picture);
      await pause();
      steps.locateFaceByDetector(picture);
      await pause();
      const anyFace = { centerX: 512, eyeLineY: 384, chinY: 480, faceTopY: 300, width: 100 };
      await steps.findCrownLine(picture, anyFace, pause);
    } finally {
      picture.close();
    }
  });
}

/** The side the warm-up face is drawn at: large enough for the detector on the whole picture. */
const warmUpFaceSide = 400;

function warmUpPicture(width: number, height: number, images: ImageServices, face: ImageBitmap | null): ImageBitmap {
  const surface = images.createSurface(width, height);
  const context = surface.getContext('2d');
  if (context === null) throw new Error('2d canvas unavailable');
  if (face !== null) {
    const side = warmUpFaceSide;
    context.drawImage(face, 0, 0, face.width, face.height, (width - side) / 2, (height - side) / 2, side, side);
  }
  return surface.transferToImageBitmap();
}


/** Closes a bitmap the analysis made, freeing the pixels read or kept for it now (see `freeBuffer`). */
function release(bitmap: ImageBitmap, images: ImageServices): void {
  images.forget?.(bitmap);
  bitmap.close();
}

/**
 * Looks for a face in square windows at the head end of the person region, in window order;
 * a face whose eyes lie implausibly far below the person's top is passed over. Pauses before
 * each model call but the first of a window.
 */
export async function locateFaceInWindows(
  working: ImageBitmap,
  steps: AnalysisSteps = modelSteps,
  pause: () => Promise<void> = async () => {},
): Promise<FaceGeometry | null> {
  await pause();
  const person = steps.findPersonWindows(working);
  if (person === null) return null;
  for (const window of person.windows) {
    await pause();
    const sample = sampleWindow(working, window, steps.images);
    let found: FaceGeometry | null;
    try {
      found = steps.locateFaceByLandmarks(sample) ?? steps.locateFaceByDetector(sample);
    } finally {
      release(sample, steps.images);
    }
    if (found === null) continue;
    const face = faceFromWindow(found, window);
    if (face.eyeLineY - person.topY > windowReach * face.width) continue;
    return face;
  }
  return null;
}

/**
 * The crown line above a face, in working pixels, read from the head's own part of the copy: the
 * segmenter sees the head at a larger scale than on the whole copy, and a small sample costs it
 * a fraction of the whole copy's time. The mask comes with the part of the copy it covers.
 */
async function crownLineOf(
  working: ImageBitmap,
  face: FaceGeometry,
  steps: AnalysisSteps,
  pause: () => Promise<void>,
): Promise<{ line: number | null; mask: PersonMask | null }> {
  const window = crownWindow(face, working);
  const k = crownSampleSide / Math.max(window.width, window.height);
  const sampleWidth = Math.max(1, Math.round(window.width * k));
  const sampleHeight = Math.max(1, Math.round(window.height * k));
  const kx = sampleWidth / window.width;
  const ky = sampleHeight / window.height;
  const inSample: FaceGeometry = {
    centerX: (face.centerX - window.x) * kx,
    eyeLineY: (face.eyeLineY - window.y) * ky,
    chinY: (face.chinY - window.y) * ky,
    faceTopY: (face.faceTopY - window.y) * ky,
    width: face.width * kx,
    rollDegrees: face.rollDegrees,
  };
  let sample = sampleWindow(working, window, steps.images, sampleWidth, sampleHeight);
  try {
    sample = steps.evenCrownSample?.(sample, inSample) ?? sample;
    // Resampling the head's part and segmenting it, each in a task of its own.
    await pause();
    const { line, mask } = await steps.findCrownLine(sample, inSample, pause);
    return {
      line: line === null ? null : window.y + line / ky,
      mask: mask === null ? null : { values: mask.labels, width: mask.width, height: mask.height, area: window },
    };
  } finally {
    release(sample, steps.images);
  }
}

/** The longer side of the sample the crown is read from, in pixels. */
export const crownSampleSide = 384;

/**
 * Where the crown is looked for, inside the picture: two eye distances either side of the eyes,
 * from a face's top-to-chin span above the face's top (a little more than a crown may reach, so
 * a trace that runs out at the window's top is refused as too high) to half a span below the chin.
 */
export function crownWindow(face: FaceGeometry, picture: { width: number; height: number }): CropRect {
  const span = face.chinY - face.faceTopY;
  const left = Math.max(0, face.centerX - 2 * face.width);
  const right = Math.min(picture.width, face.centerX + 2 * face.width);
  const top = Math.max(0, face.faceTopY - span);
  const bottom = Math.min(picture.height, face.chinY + span / 2);
  return { x: left, y: top, width: Math.max(1, right - left), height: Math.max(1, bottom - top) };
}

/** A square of about `side` centred on the eyes, made smaller or moved to lie inside the picture. */
function squareAround(face: FaceGeometry, side: number, picture: { width: number; height: number }): CropRect {
  const fitted = Math.min(side, picture.width, picture.height);
  return {
    x: Math.min(Math.max(face.centerX - fitted / 2, 0), picture.width - fitted),
    y: Math.min(Math.max(face.eyeLineY - fitted / 2, 0), picture.height - fitted),
    width: fitted,
    height: fitted,
  };
}

/** A face found in a window's sample of `sampleSide`, in the pixels of the bitmap the window was cut from. */
export function faceFromWindow(found: FaceGeometry, window: CropRect, sampleSide = windowSampleSize): FaceGeometry {
  const k = sampleSide / window.width;
  const face: FaceGeometry = {
    centerX: window.x + found.centerX / k,
    eyeLineY: window.y + found.eyeLineY / k,
    chinY: window.y + found.chinY / k,
    faceTopY: window.y + found.faceTopY / k,
    width: found.width / k,
    tiltDegrees: found.tiltDegrees,
    rollDegrees: found.rollDegrees,
  };
  return found.mesh === undefined ? face : { ...face, mesh: meshFromWindow(found.mesh, window, k) };
}

/** The meshes of a window's sample, `k` sample pixels per pixel, in the pixels the window was cut from. */
function meshFromWindow(mesh: FaceMeshes, window: CropRect, k: number): FaceMeshes {
  return {
    ...mesh,
    meshes: mesh.meshes.map((points) => points.map((point) => ({ x: window.x + point.x / k, y: window.y + point.y / k }))),
  };
}

/** Side of one tile of the working copy in the tile pass; a face a quarter of it wide is found. */
export const tileSide = 256;
/** Side of the finer tiles, tried when the first tiles found nothing: a face of 8 pixels across the eyes is found. */
export const fineTileSide = 128;
/** How much neighbouring tiles share, as a share of the side, so a face on a tile's edge lies whole in the next one. */
export const tileOverlap = 0.25;
/**
 * Side of a tile's sample: the short-range detector's own input, so the model gets the tile at the
 * size it looks at rather than a larger sample it would shrink again (the larger one cost the
 * resampling and the bitmap for 16 times the pixels).
 */
export const tileSampleSize = 128;
/** A window around a face the tiles found, in eye distances, for the landmarks. */
export const tileFaceWindow = 5;

/** Square tiles covering a picture, each `tileSize` (or the picture's shorter side), overlapping. */
export function tileGrid(width: number, height: number, tileSize = tileSide): CropRect[] {
  const side = Math.min(tileSize, width, height);
  const starts = (length: number) => {
    const stride = Math.max(1, side - tileOverlap * tileSize);
    const positions: number[] = [];
    for (let position = 0; position + side < length; position += stride) positions.push(position);
    positions.push(length - side);
    return positions;
  };
  return starts(height).flatMap((y) => starts(width).map((x) => ({ x, y, width: side, height: side })));
}

/**
 * The last chance for a small face: the detector over overlapping tiles of the working copy, each
 * sampled at the detector's input size, and over finer tiles when those found nothing, then the landmarks in a window around the widest face it found. A
 * detection the landmarks do not confirm is taken for a pattern, not a face. The samples are cut
 * from `detail`, the same picture at a larger size when there is one, since a face this small has
 * lost most of its pixels in the working copy. Only photos where every other pass found nothing
 * pay for it.
 */
export async function locateFaceInTiles(
  working: ImageBitmap,
  steps: AnalysisSteps = modelSteps,
  pause: () => Promise<void> = async () => {},
  detail: ImageBitmap = working,
): Promise<FaceGeometry | null> {
  const k = detail.width / working.width;
  const inDetail = (area: CropRect): CropRect => ({ x: area.x * k, y: area.y * k, width: area.width * k, height: area.height * k });
  let best: FaceGeometry | null = null;
  for (const side of [tileSide, fineTileSide]) {
    // Finer tiles only where the picture has room for more than the first ones.
    if (best !== null || (side !== tileSide && Math.min(working.width, working.height) <= side)) break;
    for (const tile of tileGrid(working.width, working.height, side)) {
      await pause();
      const sample = sampleWindow(detail, inDetail(tile), steps.images, tileSampleSize, tileSampleSize);
      let found: FaceGeometry | null;
      try {
        found = steps.locateFaceByDetector(sample);
      } finally {
        release(sample, steps.images);
      }
      const face = found === null ? null : faceFromWindow(found, tile, tileSampleSize);
      if (face !== null && (best === null || face.width > best.width)) best = face;
    }
  }
  if (best === null) return null;
  const window = squareAround(best, tileFaceWindow * best.width, working);
  await pause();
  const sample = sampleWindow(detail, inDetail(window), steps.images);
  try {
    const confirmed = steps.locateFaceByLandmarks(sample);
    return confirmed === null ? null : faceFromWindow(confirmed, window);
  } finally {
    release(sample, steps.images);
  }
}

/** A new bitmap of the window's area of the bitmap, 512 × 512 unless a size is given. */
export function sampleWindow(
  bitmap: ImageBitmap,
  window: CropRect,
  images: ImageServices = browserImageServices,
  width = windowSampleSize,
  height = windowSampleSize,
): ImageBitmap {
  const surface = images.createSurface(width, height);
  const context = surface.getContext('2d');
  if (context === null) throw new Error('2d canvas unavailable');
  context.drawImage(bitmap, window.x, window.y, window.width, window.height, 0, 0, width, height);
  return surface.transferToImageBitmap();
}
