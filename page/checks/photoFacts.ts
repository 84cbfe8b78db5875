// What the photo checks need to know of a photo, measured once when it is analysed: the chosen
// face's proportions and pose from its landmarks, the light and colour of its skin, and a coarse
// grid of the background's texture and brightness around it, so that a new crop costs only a sum
// over the grid. Pure: arrays in, a small record out; the adapter for the landmarker's result is at the end.

import type { CropRect } from '../crop/cropRect';
import { freeBuffer } from '../analysis/freeBuffer';

/** A point in working-copy pixels. */
export interface Point {
  x: number;
  y: number;
}

/** RGBA pixels row by row, as in ImageData. */
export interface Pixels {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}

/**
 * The person segmenter's answer for an area of the working copy: category labels (the person's
 * label is whichever lies under the face) or the person's confidence in 0–1, row by row.
 */
export interface PersonMask {
  values: Uint8Array | Float32Array;
  width: number;
  height: number;
  /** The part of the working copy the mask was made from, in working pixels. */
  area: CropRect;
}

/** The landmarker's meshes of one picture and which of them is the face the crop is framed on. */
export interface FaceMeshes {
  /** Every face mesh the landmarker found; at least the 468 mesh points each. */
  meshes: readonly (readonly Point[])[];
  /** Which of `meshes` is the face the crop is framed on. */
  chosen: number;
  /** The chosen face's 4 × 4 facial transformation matrix, column by column; none when not asked for. */
  transform: readonly number[] | null;
}

/** Everything measured of one face mesh, with the meshes in the working copy's pixels. */
export interface PhotoFactsInput extends FaceMeshes {
  /** The working copy the meshes are in. */
  pixels: Pixels;
  mask: PersonMask | null;
  /** Source pixels per working pixel. */
  toSource: number;
}

/**
 * The background around the face as cells of a grid laid on the source photo: per cell, how many
 * background pixels it holds (of the grid's finer pixels), their summed luminance gradient and
 * their summed luminance.
 */
export interface BackgroundGrid {
  /** Top-left corner of the grid, in source pixels. */
  x: number;
  y: number;
  /** Extent of the grid, in source pixels; the last row and column of cells may be cut short. */
  width: number;
  height: number;
  /** Side of a cell, in source pixels. */
  cellSide: number;
  columns: number;
  rows: number;
  counts: Float32Array;
  gradientSums: Float32Array;
  luminanceSums: Float32Array;
}

/** The per-photo facts the checks read; plain numbers, so they can be kept for a whole batch. */
export interface PhotoFacts {
  /** Distance between the eye centres in source pixels, corrected for a turned head. */
  eyeDistance: number;
  /** The smaller eyelid opening ÷ the distance from the eyes' midpoint to the chin. */
  eyeOpening: number;
  /** The largest inner-lip gap ÷ the same distance. */
  mouthOpening: number;
  /** Head turned left or right, up or down, in degrees; null without the transformation matrix. */
  yawDegrees: number | null;
  pitchDegrees: number | null;
  /** The eye line against the horizontal, in degrees. */
  rollDegrees: number;
  /** Face-box area of the largest other face ÷ the chosen face's; 0 when it is alone. */
  otherFaceShare: number;
  /** Overlap (0–1) of the two cheeks' normalised luminance histograms. */
  cheekOverlap: number;
  /** Shares of face pixels at luminance ≥ 247 and ≤ 25 (of 255), and the face's mean luminance in 0–1. */
  brightShare: number;
  darkShare: number;
  meanLuminance: number;
  /** Mean CIELAB a and b of the two cheek regions. */
  cheekA: number;
  cheekB: number;
  /** None when there was no mask, or it did not cover the face. */
  background: BackgroundGrid | null;
}

/** Face-mesh indices: eye corners (outer, inner) of the eye on the picture's left, then on its right. */
export const meshEyeCorners = { left: [33, 133], right: [263, 362] } as const;
/** Upper and lower eyelid points facing each other, three per eye, across the eye's middle. */
export const meshEyelidPairs = {
  left: [
    [160, 144],
    [159, 145],
    [158, 153],
  ],
  right: [
    [385, 380],
    [386, 374],
    [387, 373],
  ],
} as const;
/** Upper and lower inner-lip points facing each other; the middle pair is the mouth's centre. */
export const meshInnerLipPairs = [
  [82, 87],
  [13, 14],
  [312, 317],
] as const;
export const meshChinPoint = 152;
export const meshNoseTip = 1;
/** The mesh proper; the iris points after it lie inside the face anyway. */
const meshPoints = 468;

/** Cheek squares are sampled on this many points a side, as fine as a face aligned at 113 px between the eyes. */
export const cheekSamples = 33;
/** A cheek square's side, in eye distances. */
export const cheekSide = 0.3;
/**
 * The background grid's scale, in its pixels per eye distance: half that of the aligned face the
 * quality measure reads, which keeps the grid near 70 000 pixels for any photo; the gradient
 * limit was set at this scale.
 */
export const backgroundEyeDistance = 40;
/** How far the grid reaches from the eyes' midpoint, in eye distances: sideways, up and down, past the widest proposed crops. */
export const backgroundReach = { side: 3, up: 3.2, down: 4.8 } as const;
/** Side of a grid cell, in grid pixels (a tenth of an eye distance): fine for a crop's edge, coarse enough to keep per photo. */
export const backgroundCell = 4;
/** The background mask is eroded by a square of this side, so the person's outline, which the mask places a little loosely, is not counted as texture. */
export const backgroundErosion = 4;
/**
 * The landmarker's pitch for a face looking into the camera: its canonical face reads as nodded
 * down by about this much (the median over 47 frontal portraits, spread −4° to −10° in the middle half).
 */
export const neutralPitchDegrees = -7.5;
/** At most this many face pixels are read for the face's histogram; a larger face is read on a sparser lattice. */
const maxFaceSamples = 40_000;

/** sRGB value 0–255 to linear light 0–1. */
const linearOf = new Float64Array(256).map((_, value) => {
  const v = value / 255;
  return v > 0.04045 ? ((v + 0.055) / 1.055) ** 2.4 : v / 12.92;
});

/** Relative luminance of an sRGB pixel, 0–255 on a linear scale. */
function luminanceOf(r: number, g: number, b: number): number {
  return 255 * (0.2126 * linearOf[r] + 0.7152 * linearOf[g] + 0.0722 * linearOf[b]);
}

function middle(a: Point, b: Point): Point {
  return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 };
}

function distance(a: Point, b: Point): number {
  return Math.hypot(a.x - b.x, a.y - b.y);
}

/** Yaw and pitch in degrees of a face, from its 4 × 4 transformation matrix stored column by column. */
export function yawPitchOf(transform: readonly number[]): { yaw: number; pitch: number } {
  // The face's forward axis is the rotation's third column; the camera looks down −z with y up.
  const [fx, fy, fz] = [transform[8], transform[9], transform[10]];
  const degrees = 180 / Math.PI;
  return { yaw: Math.atan2(fx, fz) * degrees, pitch: Math.atan2(fy, Math.hypot(fx, fz)) * degrees };
}

/** The convex hull of the points, counter-clockwise in image coordinates (monotone chain). */
export function convexHull(points: readonly Point[]): Point[] {
  const sorted = [...points].sort((a, b) => a.x - b.x || a.y - b.y);
  if (sorted.length < 3) return sorted;
  const cross = (o: Point, a: Point, b: Point) => (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  const half = (list: Point[]) => {
    const chain: Point[] = [];
    for (const point of list) {
      while (chain.length >= 2 && cross(chain[chain.length - 2], chain[chain.length - 1], point) <= 0) chain.pop();
      chain.push(point);
    }
    chain.pop();
    return chain;
  };
  return [...half(sorted), ...half([...sorted].reverse())];
}

/** Whether a point lies inside (or on) a convex polygon given in the winding `convexHull` returns. */
export function insideHull(hull: readonly Point[], x: number, y: number): boolean {
  for (let i = 0; i < hull.length; i++) {
    const a = hull[i];
    const b = hull[(i + 1) % hull.length];
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
  }
  return hull.length >= 3;
}

/** The pixel's RGB at a fractional position, bilinear, with the edges repeated. */
export function sampleRgb(pixels: Pixels, x: number, y: number, out: Float64Array): void {
  const { data, width, height } = pixels;
  const fx = Math.min(Math.max(x - 0.5, 0), width - 1);
  const fy = Math.min(Math.max(y - 0.5, 0), height - 1);
  const x0 = Math.floor(fx);
  const y0 = Math.floor(fy);
  const x1 = Math.min(x0 + 1, width - 1);
  const y1 = Math.min(y0 + 1, height - 1);
  const tx = fx - x0;
  const ty = fy - y0;
  for (let c = 0; c < 3; c++) {
    const top = data[(y0 * width + x0) * 4 + c] * (1 - tx) + data[(y0 * width + x1) * 4 + c] * tx;
    const bottom = data[(y1 * width + x0) * 4 + c] * (1 - tx) + data[(y1 * width + x1) * 4 + c] * tx;
    out[c] = top * (1 - ty) + bottom * ty;
  }
}

/**
 * The lattice points `x0 + i × step` (i from 0 to `columns` − 1) of a row at `y` that lie inside a
 * convex hull, as the first and last i (none when last < first). The row meets the hull in one
 * stretch, so only its ends are tested point by point, as `insideHull` would test every point:
 * the face is read on tens of thousands of points, and testing each against every side of its
 * outline was most of the cost of the facts.
 */
export function latticeSpan(hull: readonly Point[], y: number, x0: number, step: number, columns: number): [number, number] {
  let low = Infinity;
  let high = -Infinity;
  for (let i = 0; i < hull.length; i++) {
    const a = hull[i];
    const b = hull[(i + 1) % hull.length];
    if ((a.y - y) * (b.y - y) > 0 || a.y === b.y) continue;
    const x = a.x + ((y - a.y) * (b.x - a.x)) / (b.y - a.y);
    low = Math.min(low, x);
    high = Math.max(high, x);
  }
  if (low > high || columns <= 0) return [0, -1];
  const inside = (column: number) => insideHull(hull, x0 + column * step, y);
  // The crossings put the ends within a point; rounding near a side is settled by the test itself.
  let first = Math.min(columns, Math.max(0, Math.ceil((low - x0) / step)));
  let last = Math.max(-1, Math.min(columns - 1, Math.floor((high - x0) / step)));
  while (first > 0 && inside(first - 1)) first--;
  while (first <= last && !inside(first)) first++;
  while (last < columns - 1 && inside(last + 1)) last++;
  while (last >= first && !inside(last)) last--;
  return [first, last];
}

/** The face's luminance shares and mean, over the pixels inside the mesh's outline. */
export function faceLuminance(pixels: Pixels, hull: readonly Point[]): { brightShare: number; darkShare: number; meanLuminance: number } {
  const xs = hull.map((p) => p.x);
  const ys = hull.map((p) => p.y);
  const left = Math.max(0, Math.floor(Math.min(...xs)));
  const right = Math.min(pixels.width, Math.ceil(Math.max(...xs)));
  const top = Math.max(0, Math.floor(Math.min(...ys)));
  const bottom = Math.min(pixels.height, Math.ceil(Math.max(...ys)));
  const step = Math.max(1, Math.ceil(Math.sqrt(((right - left) * (bottom - top)) / maxFaceSamples)));
  let count = 0;
  let bright = 0;
  let dark = 0;
  let sum = 0;
  const { data, width } = pixels;
  const columns = Math.ceil((right - left) / step);
  for (let y = top; y < bottom; y += step) {
    const [first, last] = latticeSpan(hull, y + 0.5, left + 0.5, step, columns);
    for (let column = first; column <= last; column++) {
      const x = left + column * step;
      const index = (y * width + x) * 4;
      const level = Math.floor(luminanceOf(data[index], data[index + 1], data[index + 2]) + 0.5);
      count++;
      sum += level;
      if (level >= 247) bright++;
      if (level <= 25) dark++;
    }
  }
  if (count === 0) return { brightShare: 0, darkShare: 0, meanLuminance: 0 };
  return { brightShare: bright / count, darkShare: dark / count, meanLuminance: sum / count / 255 };
}

/** CIELAB a and b of a mean sRGB colour (0–255 each), against the D50 white. */
export function labAB(r: number, g: number, b: number): { a: number; b: number } {
  const linear = (v: number) => {
    const c = v / 255;
    return c > 0.04045 ? ((c + 0.055) / 1.055) ** 2.4 : c / 12.92;
  };
  const [rl, gl, bl] = [linear(r), linear(g), linear(b)];
  const x = (rl * 0.43605 + gl * 0.38508 + bl * 0.14309) / 0.964221;
  const y = rl * 0.22249 + gl * 0.71689 + bl * 0.06062;
  const z = (rl * 0.01393 + gl * 0.0971 + bl * 0.71419) / 0.825211;
  const epsilon = 216 / 24389;
  const kappa = 24389 / 27;
  const f = (t: number) => (t > epsilon ? Math.cbrt(t) : (kappa * t + 16) / 116);
  return { a: 500 * (f(x) - f(y)), b: 200 * (f(y) - f(z)) };
}

/**
 * The two cheek squares below the eyes, on the nose's side, each a third of an eye distance
 * across and half the eyes-to-mouth distance below its eye; pixels outside the face count as black.
 * Returns their luminance histograms and mean colour.
 */
export function cheeks(
  pixels: Pixels,
  hull: readonly Point[],
  leftEye: Point,
  rightEye: Point,
  mouth: Point,
): { left: Float64Array; right: Float64Array; meanRgb: [number, number, number] } {
  const eyeDistance = distance(leftEye, rightEye);
  const u = { x: (rightEye.x - leftEye.x) / eyeDistance, y: (rightEye.y - leftEye.y) / eyeDistance };
  const v = { x: -u.y, y: u.x };
  const drop = distance(middle(leftEye, rightEye), mouth) / 2;
  const side = cheekSide * eyeDistance;
  const rgb = new Float64Array(3);
  const total: [number, number, number] = [0, 0, 0];
  const square = (eye: Point, startAlong: number) => {
    const histogram = new Float64Array(256);
    for (let row = 0; row < cheekSamples; row++) {
      for (let column = 0; column < cheekSamples; column++) {
        const along = startAlong + ((column + 0.5) / cheekSamples) * side;
        const down = drop + ((row + 0.5) / cheekSamples) * side;
        const x = eye.x + along * u.x + down * v.x;
        const y = eye.y + along * u.y + down * v.y;
        if (insideHull(hull, x, y)) sampleRgb(pixels, x, y, rgb);
        else rgb.fill(0);
        for (let c = 0; c < 3; c++) total[c] += rgb[c];
        histogram[Math.floor(luminanceOf(Math.round(rgb[0]), Math.round(rgb[1]), Math.round(rgb[2])) + 0.5)]++;
      }
    }
    return histogram.map((n) => n / (cheekSamples * cheekSamples));
  };
  const left = square(leftEye, 0);
  const right = square(rightEye, -side);
  const n = 2 * cheekSamples * cheekSamples;
  return { left, right, meanRgb: [total[0] / n, total[1] / n, total[2] / n] };
}

/** The overlap of two normalised histograms: the sum of their bin-wise minima, 0–1. */
export function histogramOverlap(a: ArrayLike<number>, b: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.min(a[i], b[i]);
  return sum;
}

/** Luminance, 0–255, of every pixel in a rectangle of whole pixels: linear light, or the encoded values' luma. */
function luminancePlane(pixels: Pixels, left: number, top: number, columns: number, rows: number, encoded = false): Float32Array {
  const out = new Float32Array(columns * rows);
  const { data, width } = pixels;
  for (let y = 0; y < rows; y++) {
    let index = ((top + y) * width + left) * 4;
    for (let x = 0; x < columns; x++, index += 4) {
      out[y * columns + x] = encoded
        ? 0.2126 * data[index] + 0.7152 * data[index + 1] + 0.0722 * data[index + 2]
        : 255 * (0.2126 * linearOf[data[index]] + 0.7152 * linearOf[data[index + 1]] + 0.0722 * linearOf[data[index + 2]]);
    }
  }
  return out;
}

/**
 * Luminance, 0–255, of an area of the pixels resampled to `columns` × `rows` (bilinear, or box when
 * shrinking): linear light, or with `encoded` the luma of the sRGB values as they are.
 */
export function resampleLuminance(pixels: Pixels, area: CropRect, columns: number, rows: number, encoded = false): Float32Array {
  const left = Math.max(0, Math.floor(area.x) - 1);
  const top = Math.max(0, Math.floor(area.y) - 1);
  const planeColumns = Math.min(pixels.width, Math.ceil(area.x + area.width) + 1) - left;
  const planeRows = Math.min(pixels.height, Math.ceil(area.y + area.height) + 1) - top;
  const plane = luminancePlane(pixels, left, top, planeColumns, planeRows, encoded);
  const out = new Float32Array(columns * rows);
  const kx = area.width / columns;
  const ky = area.height / rows;
  if (kx <= 1 && ky <= 1) {
    for (let row = 0; row < rows; row++) {
      const fy = Math.min(Math.max(area.y + (row + 0.5) * ky - 0.5 - top, 0), planeRows - 1);
      const y0 = Math.floor(fy);
      const y1 = Math.min(y0 + 1, planeRows - 1);
      const ty = fy - y0;
      for (let column = 0; column < columns; column++) {
        const fx = Math.min(Math.max(area.x + (column + 0.5) * kx - 0.5 - left, 0), planeColumns - 1);
        const x0 = Math.floor(fx);
        const x1 = Math.min(x0 + 1, planeColumns - 1);
        const tx = fx - x0;
        const upper = plane[y0 * planeColumns + x0] * (1 - tx) + plane[y0 * planeColumns + x1] * tx;
        const lower = plane[y1 * planeColumns + x0] * (1 - tx) + plane[y1 * planeColumns + x1] * tx;
        out[row * columns + column] = upper * (1 - ty) + lower * ty;
      }
    }
    freeBuffer(plane.buffer);
    return out;
  }
  // Shrinking: the mean luminance of the source pixels whose centres fall in each grid pixel.
  for (let row = 0; row < rows; row++) {
    const y0 = Math.min(planeRows - 1, Math.max(0, Math.round(area.y + row * ky) - top));
    const y1 = Math.min(planeRows, Math.max(y0 + 1, Math.round(area.y + (row + 1) * ky) - top));
    for (let column = 0; column < columns; column++) {
      const x0 = Math.min(planeColumns - 1, Math.max(0, Math.round(area.x + column * kx) - left));
      const x1 = Math.min(planeColumns, Math.max(x0 + 1, Math.round(area.x + (column + 1) * kx) - left));
      let sum = 0;
      for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) sum += plane[y * planeColumns + x];
      out[row * columns + column] = sum / ((y1 - y0) * (x1 - x0));
    }
  }
  freeBuffer(plane.buffer);
  return out;
}

/** Gradient magnitude of a plane by the 3 × 3 Scharr kernels, with the edges mirrored. */
export function scharrMagnitude(plane: Float32Array, columns: number, rows: number): Float32Array {
  const out = new Float32Array(columns * rows);
  const mirror = (i: number, n: number) => (n === 1 ? 0 : i < 0 ? 1 : i >= n ? n - 2 : i);
  for (let y = 0; y < rows; y++) {
    const up = mirror(y - 1, rows) * columns;
    const here = y * columns;
    const down = mirror(y + 1, rows) * columns;
    for (let x = 0; x < columns; x++) {
      const l = x === 0 ? mirror(-1, columns) : x - 1;
      const r = x === columns - 1 ? mirror(columns, columns) : x + 1;
      const gx = 3 * (plane[up + r] - plane[up + l]) + 10 * (plane[here + r] - plane[here + l]) + 3 * (plane[down + r] - plane[down + l]);
      const gy = 3 * (plane[down + l] - plane[up + l]) + 10 * (plane[down + x] - plane[up + x]) + 3 * (plane[down + r] - plane[up + r]);
      out[here + x] = Math.sqrt(gx * gx + gy * gy);
    }
  }
  return out;
}

/** A 0/1 mask eroded by a `side` × `side` square (anchored at its middle); outside the mask erodes nothing. */
export function erode(mask: Uint8Array, columns: number, rows: number, side: number): Uint8Array {
  const from = -Math.floor(side / 2);
  const to = from + side - 1;
  // One line at a time: a pixel stays when no zero lies in its window, told by a running count of zeros.
  const pass = (source: Uint8Array, step: number, length: number, lines: number, lineStep: number) => {
    const out = new Uint8Array(source.length);
    const zerosBefore = new Int32Array(length + 1);
    for (let line = 0; line < lines; line++) {
      const base = line * lineStep;
      for (let i = 0; i < length; i++) zerosBefore[i + 1] = zerosBefore[i] + (source[base + i * step] === 0 ? 1 : 0);
      for (let i = 0; i < length; i++) {
        const first = Math.max(0, i + from);
        const last = Math.min(length - 1, i + to);
        out[base + i * step] = zerosBefore[last + 1] - zerosBefore[first] === 0 ? 1 : 0;
      }
    }
    return out;
  };
  const across = pass(mask, 1, columns, rows, columns);
  const both = pass(across, columns, rows, columns, 1);
  freeBuffer(across.buffer);
  return both;
}

/** The mask's verdict for each grid pixel: 1 for background, 0 for the person or outside the mask. */
function backgroundPixels(mask: PersonMask, face: Point, origin: Point, step: number, columns: number, rows: number): Uint8Array | null {
  const { values, width, height, area } = mask;
  const kx = width / area.width;
  const ky = height / area.height;
  const faceX = Math.floor((face.x - area.x) * kx);
  const faceY = Math.floor((face.y - area.y) * ky);
  if (faceX < 0 || faceY < 0 || faceX >= width || faceY >= height) return null;
  const person = values[faceY * width + faceX];
  const confidence = values instanceof Float32Array;
  const maskColumns = new Int32Array(columns);
  for (let column = 0; column < columns; column++) {
    const mx = Math.floor((origin.x + (column + 0.5) * step - area.x) * kx);
    maskColumns[column] = mx < 0 || mx >= width ? -1 : mx;
  }
  const out = new Uint8Array(columns * rows);
  for (let row = 0; row < rows; row++) {
    const my = Math.floor((origin.y + (row + 0.5) * step - area.y) * ky);
    if (my < 0 || my >= height) continue;
    for (let column = 0; column < columns; column++) {
      const mx = maskColumns[column];
      if (mx < 0) continue;
      const value = values[my * width + mx];
      out[row * columns + column] = (confidence ? value < 0.5 : value !== person) ? 1 : 0;
    }
  }
  return out;
}

/**
 * The background grid around a face: the working copy near the face resampled to a fixed number of
 * pixels per eye distance, its luminance gradient, and the mask's background eroded, summed per cell.
 */
export function backgroundGrid(pixels: Pixels, mask: PersonMask, eyes: Point, face: Point, eyeDistance: number, toSource: number): BackgroundGrid | null {
  const left = Math.max(0, eyes.x - backgroundReach.side * eyeDistance);
  const right = Math.min(pixels.width, eyes.x + backgroundReach.side * eyeDistance);
  const top = Math.max(0, eyes.y - backgroundReach.up * eyeDistance);
  const bottom = Math.min(pixels.height, eyes.y + backgroundReach.down * eyeDistance);
  const scale = backgroundEyeDistance / eyeDistance;
  const columns = Math.max(1, Math.round((right - left) * scale));
  const rows = Math.max(1, Math.round((bottom - top) * scale));
  const step = 1 / scale;
  const area = { x: left, y: top, width: columns * step, height: rows * step };
  const background = backgroundPixels(mask, face, area, step, columns, rows);
  if (background === null) return null;
  const eroded = erode(background, columns, rows, backgroundErosion);
  // Texture is read on the encoded luma, as a viewer sees it: on linear light a dark bookshelf is
  // as smooth as a plain backdrop. Brightness is summed on linear light, like the face's.
  const luma = resampleLuminance(pixels, area, columns, rows, true);
  const gradient = scharrMagnitude(luma, columns, rows);
  const cellColumns = Math.ceil(columns / backgroundCell);
  const cellRows = Math.ceil(rows / backgroundCell);
  const counts = new Float32Array(cellColumns * cellRows);
  const gradientSums = new Float32Array(cellColumns * cellRows);
  const luminanceSums = new Float32Array(cellColumns * cellRows);
  for (let row = 0; row < rows; row++) {
    const cellRow = Math.floor(row / backgroundCell) * cellColumns;
    for (let column = 0; column < columns; column++) {
      const index = row * columns + column;
      if (!eroded[index]) continue;
      const cell = cellRow + Math.floor(column / backgroundCell);
      counts[cell]++;
      gradientSums[cell] += gradient[index];
      luminanceSums[cell] += 255 * linearOf[Math.round(luma[index])];
    }
  }
  for (const plane of [background, eroded, luma, gradient]) freeBuffer(plane.buffer);
  return {
    x: left * toSource,
    y: top * toSource,
    width: area.width * toSource,
    height: area.height * toSource,
    cellSide: backgroundCell * step * toSource,
    columns: cellColumns,
    rows: cellRows,
    counts,
    gradientSums,
    luminanceSums,
  };
}

/** The area of the largest face box among the other meshes ÷ the chosen mesh's. */
function otherFaceShareOf(meshes: readonly (readonly Point[])[], chosen: number): number {
  const area = (mesh: readonly Point[]) => {
    const xs = mesh.map((p) => p.x);
    const ys = mesh.map((p) => p.y);
    return (Math.max(...xs) - Math.min(...xs)) * (Math.max(...ys) - Math.min(...ys));
  };
  const own = area(meshes[chosen]);
  let largest = 0;
  for (const [index, mesh] of meshes.entries()) if (index !== chosen) largest = Math.max(largest, area(mesh));
  return own > 0 ? largest / own : 0;
}

/** Measures the facts of the chosen face; null when its mesh is incomplete. */
export function measurePhotoFacts(input: PhotoFactsInput): PhotoFacts | null {
  const mesh = input.meshes[input.chosen];
  if (mesh === undefined || mesh.length < meshPoints) return null;
  const leftEye = middle(mesh[meshEyeCorners.left[0]], mesh[meshEyeCorners.left[1]]);
  const rightEye = middle(mesh[meshEyeCorners.right[0]], mesh[meshEyeCorners.right[1]]);
  const eyes = middle(leftEye, rightEye);
  const eyeDistance = distance(leftEye, rightEye);
  const eyesToChin = distance(eyes, mesh[meshChinPoint]);
  if (eyeDistance <= 0 || eyesToChin <= 0) return null;

  const opening = (pairs: readonly (readonly [number, number])[]) => Math.max(...pairs.map(([a, b]) => distance(mesh[a], mesh[b])));
  const pose = input.transform === null ? null : yawPitchOf(input.transform);
  const rollDegrees = (Math.atan2(rightEye.y - leftEye.y, rightEye.x - leftEye.x) * 180) / Math.PI;
  // A turned head shortens the eye distance on the picture by the cosine of the turn.
  const turn = pose === null ? 1 : Math.max(Math.cos((pose.yaw * Math.PI) / 180), 0.1);

  const hull = convexHull(mesh.slice(0, meshPoints));
  const mouth = middle(mesh[meshInnerLipPairs[1][0]], mesh[meshInnerLipPairs[1][1]]);
  const cheekRegions = cheeks(input.pixels, hull, leftEye, rightEye, mouth);
  const colour = labAB(...cheekRegions.meanRgb);
  const face = mesh[meshNoseTip];
  return {
    eyeDistance: (eyeDistance * input.toSource) / turn,
    eyeOpening: Math.min(opening(meshEyelidPairs.left), opening(meshEyelidPairs.right)) / eyesToChin,
    mouthOpening: opening(meshInnerLipPairs) / eyesToChin,
    yawDegrees: pose?.yaw ?? null,
    pitchDegrees: pose === null ? null : pose.pitch - neutralPitchDegrees,
    rollDegrees,
    otherFaceShare: otherFaceShareOf(input.meshes, input.chosen),
    cheekOverlap: histogramOverlap(cheekRegions.left, cheekRegions.right),
    ...faceLuminance(input.pixels, hull),
    cheekA: colour.a,
    cheekB: colour.b,
    background: input.mask === null ? null : backgroundGrid(input.pixels, input.mask, eyes, face, eyeDistance, input.toSource),
  };
}

/** The parts of a face landmarker result the adapter reads: normalised points and 4 × 4 matrices. */
export interface LandmarkerFaces {
  faceLandmarks: readonly (readonly { x: number; y: number }[])[];
  facialTransformationMatrixes?: readonly { data: readonly number[] }[];
}

/**
 * The landmarker's meshes in working pixels, for a result on a picture cut from `area` of the
 * working copy (the whole copy when the landmarker saw it all), and the mesh nearest the chosen
 * face's eye midpoint with its transformation matrix.
 */
export function meshesFromLandmarker(
  result: LandmarkerFaces,
  area: CropRect,
  chosenEyes: Point,
): FaceMeshes | null {
  const meshes = result.faceLandmarks.map((mesh) =>
    mesh.map((point) => ({ x: area.x + point.x * area.width, y: area.y + point.y * area.height })),
  );
  let chosen = -1;
  let nearest = Infinity;
  for (const [index, mesh] of meshes.entries()) {
    if (mesh.length < meshPoints) continue;
    const eyes = middle(middle(mesh[meshEyeCorners.left[0]], mesh[meshEyeCorners.left[1]]), middle(mesh[meshEyeCorners.right[0]], mesh[meshEyeCorners.right[1]]));
    const gap = distance(eyes, chosenEyes);
    if (gap < nearest) [chosen, nearest] = [index, gap];
  }
  if (chosen < 0) return null;
  const matrix = result.facialTransformationMatrixes?.[chosen];
  return { meshes, chosen, transform: matrix && matrix.data.length >= 16 ? matrix.data : null };
}
