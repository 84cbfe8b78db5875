// Readers of the person segmenter's label mask. They work in mask pixels and answer in the pixels
// of the bitmap that was segmented. No label value is assumed to mean "person": the crown finder
// takes the label under the face, the window finder takes the background from the corners.
import { domeCrownRow, type BandRun } from './crownDome';
import type { CropRect, FaceGeometry } from './types';

/** Nearest integer, halves going up. */
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

/** The largest 4-connected region of non-background pixels, in mask pixels. */
export interface PersonComponent {
  /** True when mask pixel (x, y) belongs to the region; false outside the mask. */
  person(x: number, y: number): boolean;
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
}

export type Edge = 'top' | 'left' | 'right';

/** Where the region's members lie along one edge strip. */
export interface EdgeStrip {
  edge: Edge;
  /** Mean member position along the strip (columns for "top", rows for the sides). */
  center: number;
  /** Largest minus smallest member position. */
  extent: number;
}

/** Square search windows at the head end of the person region, in image pixels. */
export interface PersonWindows {
  windows: CropRect[];
  /** Top row of the person region in image pixels. */
  topY: number;
}

/** Share of the mask a region must cover to count as a person. */
const minPersonShare = 0.02;
/** Strip depth as a share of the region's span. */
const stripDepthShare = 0.12;
/** Window side as a multiple of the strip's spread; a head is roughly that much wider than the neck or crown. */
const windowSpreadFactor = 2.6;
/** Smallest window side, in mask pixels. */
const minWindowSide = 24;
/** Shortest person run that marks the crown, as a share of the band's width. */
const crownRunShare = 0.15;

/**
 * Labels the 4-connected regions of non-background pixels breadth-first and returns the largest;
 * the earliest in row order wins a tie. Linear in the mask size, with one queue per call.
 */
export function largestPersonComponent(
  labels: Uint8Array,
  maskWidth: number,
  maskHeight: number,
  background: number,
): PersonComponent | null {
  const size = maskWidth * maskHeight;
  const component = new Uint32Array(size);
  const queue = new Int32Array(size);
  let next = 0;
  let best = 0;
  let bestCount = 0;

  for (let start = 0; start < size; start++) {
    if (component[start] !== 0 || labels[start] === background) continue;
    next++;
    component[start] = next;
    let head = 0;
    let tail = 0;
    queue[tail++] = start;
    while (head < tail) {
      const index = queue[head++];
      const x = index % maskWidth;
      // Left, right, up, down; a neighbour is numbered as it is queued, so it is queued once.
      for (let side = 0; side < 4; side++) {
        let neighbour: number;
        if (side === 0) {
          if (x === 0) continue;
          neighbour = index - 1;
        } else if (side === 1) {
          if (x === maskWidth - 1) continue;
          neighbour = index + 1;
        } else if (side === 2) {
          neighbour = index - maskWidth;
          if (neighbour < 0) continue;
        } else {
          neighbour = index + maskWidth;
          if (neighbour >= size) continue;
        }
        if (component[neighbour] === 0 && labels[neighbour] !== background) {
          component[neighbour] = next;
          queue[tail++] = neighbour;
        }
      }
    }
    // `head` now counts the pixels taken out of the queue.
    if (head > bestCount) {
      best = next;
      bestCount = head;
    }
  }

  if (best === 0 || bestCount < size * minPersonShare) return null;

  let minX = maskWidth;
  let maxX = -1;
  let minY = maskHeight;
  let maxY = -1;
  for (let index = 0; index < size; index++) {
    if (component[index] !== best) continue;
    const x = index % maskWidth;
    const y = (index - x) / maskWidth;
    if (x < minX) minX = x;
    if (x > maxX) maxX = x;
    if (y < minY) minY = y;
    if (y > maxY) maxY = y;
  }

  const chosen = best;
  return {
    person: (x, y) =>
      Number.isInteger(x) &&
      Number.isInteger(y) &&
      x >= 0 &&
      y >= 0 &&
      x < maskWidth &&
      y < maskHeight &&
      component[y * maskWidth + x] === chosen,
    minX,
    maxX,
    minY,
    maxY,
  };
}

/**
 * The crown above a face: traced up the head's own axis (its midline, so a head turned in the
 * picture is followed along it) from the eye line through the face's own label,
 * connected pixel to pixel inside a band two eye distances wide, it is the farthest row whose
 * traced pixels hold a run at least 15 % of the band, raised to the topmost traced pixel inside the
 * dome that the head's outline below that row describes (`domeCrownRow`). The trace stops at the
 * first row it cannot reach, so hair of someone behind or a shape above the head is not taken for
 * the crown unless it touches it; a crown farther above the face's top than a head can reach, or
 * one at the mask's top edge, is refused. Answers the y of the crown on the midline, in image
 * pixels.
 */
export function crownLineInMask(
  labels: Uint8Array,
  maskWidth: number,
  maskHeight: number,
  imageWidth: number,
  imageHeight: number,
  face: FaceGeometry,
): number | null {
  const sx = maskWidth / imageWidth;
  const sy = maskHeight / imageHeight;
  const turn = ((face.rollDegrees ?? 0) * Math.PI) / 180;
  const axis = headAxis(turn);

  // The label under the face, halfway from the eyes to the chin along the axis.
  const down = (face.chinY - face.eyeLineY) / 2 / axis.upY;
  const sampleX = roundHalfUp((face.centerX + down * axis.upX) * sx);
  const sampleY = roundHalfUp(((face.eyeLineY + face.chinY) / 2) * sy);
  if (sampleX < 0 || sampleY < 0 || sampleX >= maskWidth || sampleY >= maskHeight) return null;
  const personLabel = labels[sampleY * maskWidth + sampleX];

  const centre = roundHalfUp(face.centerX * sx);
  const left = roundHalfUp((face.centerX - face.width) * sx);
  const right = roundHalfUp((face.centerX + face.width) * sx);
  const eyeRow = roundHalfUp(face.eyeLineY * sy);
  if (eyeRow < 0 || eyeRow >= maskHeight || centre < 0 || centre >= maskWidth) return null;
  // A few stray hairs or noise pixels must not count as the crown.
  const minRun = Math.max(2, roundHalfUp((right - left) * crownRunShare));

  // Grid pixel (column, step) of the band: `step` mask pixels up the axis from the eye line.
  const band: HeadBand = {
    columns: right - left + 1,
    labelAt(column, step) {
      const across = column - (centre - left);
      const x = Math.round(centre + across * axis.acrossX + step * axis.upX);
      const y = Math.round(eyeRow + across * axis.acrossY - step * axis.upY);
      if (x < 0 || y < 0 || x >= maskWidth || y >= maskHeight) return -1;
      return labels[y * maskWidth + x];
    },
  };
  const top = tracedCrownStep(band, personLabel, minRun);
  if (top === null) return null;
  // The crown row is tilted with the head. Where its top run lies on the row's high side, the
  // hair there stands higher than where the row crosses the midline (c38 leans 8.7° with its hair
  // mass on the high side, and read at the midline was framed 5 % short); the crown is then read
  // at the run's middle. A run on the low side leaves the midline's reading, the head's own top.
  // On an upright head the row is level and nothing changes.
  const runLift = Math.min(0, (top.runMiddle - (centre - left)) * axis.acrossY);
  // Above that row the head may still rise, as far as its outline's dome reaches.
  const rowOf = (column: number, step: number): number => eyeRow + (column - (centre - left)) * axis.acrossY - step * axis.upY;
  const crownRow = domeCrownRow(top.runs, top.step, band.columns, rowOf, eyeRow + runLift - top.step * axis.upY);
  // A trace that runs into the mask's top row was stopped by the picture's edge, not by the end
  // of the head: a head cut by the photo's top edge has its crown beyond it.
  if (crownRow < 1) return null;
  const crown = crownRow / sy;
  if (face.faceTopY - crown > maxCrownAboveFace * (face.chinY - face.faceTopY)) return null;
  return crown;
}

/** How far above the face's top a crown may lie, as a share of the face's top-to-chin span. */
export const maxCrownAboveFace = 0.9;

/**
 * The head's directions for a midline turned by `turn` radians (clockwise on screen, y down):
 * across runs square to it, up from the eyes towards the crown (`upY` is its upward part).
 */
function headAxis(turn: number) {
  const cos = Math.cos(turn);
  const sin = Math.sin(turn);
  return { acrossX: cos, acrossY: sin, upX: sin, upY: cos };
}

/** The band the crown is traced in: its labels by column across and step up the head's axis. */
interface HeadBand {
  columns: number;
  /** The label there, or -1 outside the mask. */
  labelAt(column: number, step: number): number;
}

/**
 * The farthest step up the band whose pixels connected to the eye line (8-connected, inside the
 * band) hold a run of at least `minRun`, with the middle column of its longest such run and the
 * connected runs of every step from the eye line to the last one reached; null when no step holds
 * such a run.
 */
function tracedCrownStep(
  band: HeadBand,
  personLabel: number,
  minRun: number,
): { step: number; runMiddle: number; runs: BandRun[][] } | null {
  const width = band.columns;
  let below = new Uint8Array(width);
  let current = new Uint8Array(width);
  const row = new Int16Array(width);
  const runs: BandRun[][] = [];
  let crown: { step: number; runMiddle: number } | null = null;
  for (let step = 0; ; step++) {
    for (let column = 0; column < width; column++) row[column] = band.labelAt(column, step);
    const reached: BandRun[] = [];
    let longest = 0;
    let longestMiddle = 0;
    // Each run of the label in this row is reached whole when any of its pixels touches a reached
    // pixel of the row below (the eye line's row is reached wherever it holds the label).
    for (let start = 0; start < width; ) {
      if (row[start] !== personLabel) {
        current[start++] = 0;
        continue;
      }
      let end = start;
      while (end + 1 < width && row[end + 1] === personLabel) end++;
      let touches = step === 0;
      for (let column = Math.max(0, start - 1); !touches && column <= Math.min(width - 1, end + 1); column++) {
        touches = below[column] === 1;
      }
      current.fill(touches ? 1 : 0, start, end + 1);
      if (touches) {
        reached.push({ start, end });
        if (end - start + 1 > longest) {
          longest = end - start + 1;
          longestMiddle = (start + end) / 2;
        }
      }
      start = end + 1;
    }
    if (reached.length === 0) break;
    runs.push(reached);
    if (longest >= minRun) crown = { step, runMiddle: longestMiddle };
    [below, current] = [current, below];
  }
  return crown === null ? null : { ...crown, runs };
}

/** The background label: the second lowest of the four corner labels. */
export function backgroundLabel(labels: Uint8Array, maskWidth: number, maskHeight: number): number {
  const last = maskWidth * maskHeight - 1;
  const corners = [labels[0], labels[maskWidth - 1], labels[last - maskWidth + 1], labels[last]];
  corners.sort((a, b) => a - b);
  return corners[1];
}

/** Spread of the region's members along one edge strip, or null when the strip holds none. */
export function edgeStrip(region: PersonComponent, edge: Edge): EdgeStrip | null {
  const span = edge === 'top' ? region.maxY - region.minY : region.maxX - region.minX;
  const depth = Math.max(2, roundHalfUp(span * stripDepthShare));
  let count = 0;
  let sum = 0;
  let min = Infinity;
  let max = -Infinity;
  const add = (position: number): void => {
    count++;
    sum += position;
    if (position < min) min = position;
    if (position > max) max = position;
  };
  for (let line = 0; line < depth; line++) {
    if (edge === 'top') {
      const y = region.minY + line;
      for (let x = region.minX; x <= region.maxX; x++) if (region.person(x, y)) add(x);
    } else {
      const x = edge === 'left' ? region.minX + line : region.maxX - line;
      for (let y = region.minY; y <= region.maxY; y++) if (region.person(x, y)) add(y);
    }
  }
  if (count === 0) return null;
  return { edge, center: sum / count, extent: max - min };
}

/**
 * Square windows where the head of the largest person region should be: at its top when the
 * region is at least as tall as wide, otherwise at its left and then its right end.
 */
export function personWindowsInMask(
  labels: Uint8Array,
  maskWidth: number,
  maskHeight: number,
  imageWidth: number,
  imageHeight: number,
): PersonWindows | null {
  const region = largestPersonComponent(labels, maskWidth, maskHeight, backgroundLabel(labels, maskWidth, maskHeight));
  if (region === null) return null;
  const ax = imageWidth / maskWidth;
  const ay = imageHeight / maskHeight;

  const edges: Edge[] = region.maxY - region.minY >= region.maxX - region.minX ? ['top'] : ['left', 'right'];
  const windows: CropRect[] = [];
  for (const edge of edges) {
    const strip = edgeStrip(region, edge);
    if (strip === null) continue;
    const side = Math.min(Math.max(strip.extent * windowSpreadFactor, minWindowSide), Math.min(maskWidth, maskHeight));
    const centreX = edge === 'top' ? strip.center : edge === 'left' ? region.minX + side / 2 : region.maxX - side / 2;
    const centreY = edge === 'top' ? region.minY + side / 2 : strip.center;
    const imageSide = Math.min(Math.max(side * ax, side * ay), imageWidth, imageHeight);
    windows.push({
      x: Math.min(Math.max(centreX * ax - imageSide / 2, 0), imageWidth - imageSide),
      y: Math.min(Math.max(centreY * ay - imageSide / 2, 0), imageHeight - imageSide),
      width: imageSide,
      height: imageSide,
    });
  }
  return { windows, topY: region.minY * ay };
}
