import { describe, expect, it } from 'vitest';
import { photoChecks } from './photoChecks';
import {
  backgroundEyeDistance,
  neutralPitchDegrees,
  convexHull,
  erode,
  histogramOverlap,
  insideHull,
  labAB,
  latticeSpan,
  measurePhotoFacts,
  meshesFromLandmarker,
  scharrMagnitude,
  yawPitchOf,
  type PersonMask,
  type Pixels,
  type Point,
} from './photoFacts';

// A synthetic face on a 200 × 250 picture: eye centres at (80, 100) and (120, 100), so 40 px
// apart, the chin 60 px below their midpoint, the face an ellipse around them.
const width = 200;
const height = 250;
const face = { x: 100, y: 120, rx: 45, ry: 60 };
const insideFace = (x: number, y: number) => ((x - face.x) / face.rx) ** 2 + ((y - face.y) / face.ry) ** 2 <= 1;

interface FaceShape {
  eyelidGap?: number;
  lipGap?: number;
  /** Degrees the whole face is turned in the picture about the eyes' midpoint. */
  roll?: number;
  /** Scale about the eyes' midpoint, and where that midpoint lies. */
  scale?: number;
  at?: Point;
}

/** 478 mesh points filling the face ellipse, with the points the facts read set where a face has them. */
function mesh({ eyelidGap = 8, lipGap = 0, roll = 0, scale = 1, at = { x: 100, y: 100 } }: FaceShape = {}): Point[] {
  const points: Point[] = [];
  for (let i = 0; i < 478; i++) {
    const angle = (i / 478) * 2 * Math.PI * 7;
    const radius = 0.98 * Math.sqrt((i + 1) / 478);
    points.push({ x: face.x + radius * face.rx * Math.cos(angle), y: face.y + radius * face.ry * Math.sin(angle) });
  }
  // The outline itself, so the hull is the ellipse.
  for (let i = 0; i < 36; i++) {
    const angle = (i / 36) * 2 * Math.PI;
    points[200 + i] = { x: face.x + face.rx * Math.cos(angle), y: face.y + face.ry * Math.sin(angle) };
  }
  const set = (index: number, x: number, y: number) => (points[index] = { x, y });
  set(33, 70, 100);
  set(133, 90, 100);
  set(263, 130, 100);
  set(362, 110, 100);
  for (const [upper, lower, x] of [
    [160, 144, 76],
    [159, 145, 80],
    [158, 153, 84],
    [385, 380, 116],
    [386, 374, 120],
    [387, 373, 124],
  ]) {
    set(upper, x, 100 - eyelidGap / 2);
    set(lower, x, 100 + eyelidGap / 2);
  }
  for (const [upper, lower, x] of [
    [82, 87, 95],
    [13, 14, 100],
    [312, 317, 105],
  ]) {
    set(upper, x, 130 - lipGap / 2);
    set(lower, x, 130 + lipGap / 2);
  }
  set(152, 100, 160);
  set(1, 100, 118);
  const turn = (roll * Math.PI) / 180;
  return points.map((p) => {
    const dx = (p.x - 100) * scale;
    const dy = (p.y - 100) * scale;
    return { x: at.x + dx * Math.cos(turn) - dy * Math.sin(turn), y: at.y + dx * Math.sin(turn) + dy * Math.cos(turn) };
  });
}

type Colour = [number, number, number];

/** A picture painted pixel by pixel. */
function picture(paint: (x: number, y: number) => Colour): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = paint(x + 0.5, y + 0.5);
      data.set([r, g, b, 255], (y * width + x) * 4);
    }
  }
  return { data, width, height };
}

const skin: Colour = [210, 160, 130];
const lightGrey: Colour = [225, 225, 225];
const black: Colour = [0, 0, 0];
const white: Colour = [255, 255, 255];
/** Skin on the face, the backdrop's colour elsewhere. */
const portrait = (backdrop: (x: number, y: number) => Colour, faceColour: (x: number, y: number) => Colour = () => skin) =>
  picture((x, y) => (insideFace(x, y) ? faceColour(x, y) : backdrop(x, y)));
const stripes = (x: number): Colour => (Math.floor(x / 2) % 2 ? black : white);

/** A confidence mask of the whole picture at half its size: the person is the face ellipse. */
const faceMask: PersonMask = (() => {
  const values = new Float32Array((width / 2) * (height / 2));
  for (let y = 0; y < height / 2; y++) for (let x = 0; x < width / 2; x++) values[y * (width / 2) + x] = insideFace(2 * x + 1, 2 * y + 1) ? 0.9 : 0.1;
  return { values, width: width / 2, height: height / 2, area: { x: 0, y: 0, width, height } };
})();

const facts = (overrides: Partial<Parameters<typeof measurePhotoFacts>[0]> = {}) => {
  const measured = measurePhotoFacts({
    meshes: [mesh()],
    chosen: 0,
    transform: null,
    pixels: portrait(() => lightGrey),
    mask: faceMask,
    toSource: 1,
    ...overrides,
  });
  if (measured === null) throw new Error('no facts');
  return measured;
};

describe('the face measures from the mesh', () => {
  it.each([
    ['eye distance in working pixels', {}, 40],
    ['eye distance in source pixels', { toSource: 2.5 }, 100],
    ['eye distance on a tilted face', { meshes: [mesh({ roll: 20 })] }, 40],
  ])('%s', (_case, overrides, expected) => {
    expect(facts(overrides).eyeDistance).toBeCloseTo(expected, 6);
  });

  it('corrects the eye distance of a turned head by the turn', () => {
    const turn = (30 * Math.PI) / 180;
    const turned = [Math.cos(turn), 0, -Math.sin(turn), 0, 0, 1, 0, 0, Math.sin(turn), 0, Math.cos(turn), 0, 0, 0, -40, 1];
    expect(facts({ transform: turned }).eyeDistance).toBeCloseTo(40 / Math.cos(turn), 6);
  });

  it('reads the pitch against the landmarker’s frontal face', () => {
    const nod = (neutralPitchDegrees * Math.PI) / 180;
    const frontal = [1, 0, 0, 0, 0, Math.cos(nod), Math.sin(nod), 0, 0, Math.sin(nod), Math.cos(nod), 0, 0, 0, -40, 1];
    const measured = facts({ transform: frontal });
    expect(measured.pitchDegrees).toBeCloseTo(0, 6);
    expect(measured.yawDegrees).toBeCloseTo(0, 6);
  });

  it.each([
    ['open eyes', { eyelidGap: 8 }, 8 / 60],
    ['eyes open just at the limit', { eyelidGap: 1.2 }, 0.02],
    ['closed eyes', { eyelidGap: 0 }, 0],
  ])('measures the smaller eyelid opening against eyes-to-chin: %s', (_case, shape, expected) => {
    expect(facts({ meshes: [mesh(shape)] }).eyeOpening).toBeCloseTo(expected, 6);
  });

  it('takes the less open eye', () => {
    const winking = mesh();
    winking[386] = { x: 120, y: 99.5 };
    winking[374] = { x: 120, y: 100.5 };
    winking[385] = { x: 116, y: 99.5 };
    winking[380] = { x: 116, y: 100.5 };
    winking[387] = { x: 124, y: 99.5 };
    winking[373] = { x: 124, y: 100.5 };
    expect(facts({ meshes: [winking] }).eyeOpening).toBeCloseTo(1 / 60, 6);
  });

  it.each([
    ['a closed mouth', 0, 0],
    ['an open mouth', 15, 0.25],
  ])('measures the inner-lip gap against eyes-to-chin: %s', (_case, lipGap, expected) => {
    expect(facts({ meshes: [mesh({ lipGap })] }).mouthOpening).toBeCloseTo(expected, 6);
  });

  it.each([
    ['a level face', 0],
    ['a face tilted clockwise', 12],
    ['a face tilted anticlockwise', -9],
  ])('reads the roll from the eye line: %s', (_case, roll) => {
    expect(facts({ meshes: [mesh({ roll })] }).rollDegrees).toBeCloseTo(roll, 6);
  });

  it.each([
    ['no other face', [mesh()], 0],
    ['a face at 80 % scale', [mesh(), mesh({ scale: 0.8, at: { x: 40, y: 200 } })], 0.64],
    ['the larger of two others', [mesh(), mesh({ scale: 0.5, at: { x: 40, y: 200 } }), mesh({ scale: 0.6, at: { x: 160, y: 200 } })], 0.36],
  ])('compares the face boxes of other faces with the chosen one: %s', (_case, meshes, expected) => {
    expect(facts({ meshes }).otherFaceShare).toBeCloseTo(expected, 2);
  });

  it('refuses an incomplete mesh', () => {
    expect(measurePhotoFacts({ meshes: [mesh().slice(0, 400)], chosen: 0, transform: null, pixels: portrait(() => lightGrey), mask: null, toSource: 1 })).toBeNull();
  });
});

describe('the light and colour of the face', () => {
  it.each([
    ['evenly lit cheeks', () => skin, 1],
    ['one side in shadow', (x: number): Colour => (x < 100 ? [70, 50, 40] : skin), 0],
    ['a gentle gradient across the face', (x: number): Colour => [Math.round(150 + x / 2), Math.round(110 + x / 2), 90], 0],
  ])('overlaps the cheeks’ histograms: %s', (_case, faceColour, expected) => {
    expect(facts({ pixels: portrait(() => lightGrey, faceColour) }).cheekOverlap).toBeCloseTo(expected, 2);
  });

  it.each([
    ['a well-lit face', skin, { brightShare: 0, darkShare: 0 }],
    ['a burnt-out face', white, { brightShare: 1, darkShare: 0 }],
    ['a face in the dark', [30, 25, 20] as Colour, { brightShare: 0, darkShare: 1 }],
  ])('counts the face’s near-white and near-black pixels: %s', (_case, colour, shares) => {
    expect(facts({ pixels: portrait(() => lightGrey, () => colour) })).toMatchObject(shares);
  });

  it('gives the face’s mean luminance on a linear scale', () => {
    // sRGB 188 is linear light 0.5.
    expect(facts({ pixels: portrait(() => lightGrey, () => [188, 188, 188]) }).meanLuminance).toBeCloseTo(0.5, 2);
  });

  it.each([
    ['white', [255, 255, 255] as Colour, 0, 0],
    ['mid grey', [128, 128, 128] as Colour, 0, 0],
    ['sRGB red', [255, 0, 0] as Colour, 80.8, 69.9],
  ])('converts a mean colour to CIELAB a and b: %s', (_case, rgb, a, b) => {
    const lab = labAB(...rgb);
    expect(lab.a).toBeCloseTo(a, 0);
    expect(lab.b).toBeCloseTo(b, 0);
  });

  it('reads the skin colour of the cheeks only', () => {
    const measured = facts({ pixels: portrait(() => [0, 0, 255]) });
    const expected = labAB(...skin);
    expect(measured.cheekA).toBeCloseTo(expected.a, 1);
    expect(measured.cheekB).toBeCloseTo(expected.b, 1);
  });
});

describe('the background grid', () => {
  it('holds no grid without a mask, or with a mask that misses the face', () => {
    expect(facts({ mask: null }).background).toBeNull();
    const elsewhere = { ...faceMask, area: { x: 0, y: 200, width: 50, height: 50 } };
    expect(facts({ mask: elsewhere }).background).toBeNull();
  });

  it('counts only background pixels, and none of the person', () => {
    const grid = facts().background!;
    const total = grid.counts.reduce((sum, n) => sum + n, 0);
    // Grid pixels per working pixel: the eyes are 40 working pixels apart.
    const k = (backgroundEyeDistance / 40) ** 2;
    const gridArea = grid.width * grid.height * k;
    const faceArea = Math.PI * face.rx * face.ry * k;
    // The grid's pixels less the face's, less what the erosion takes along the outline.
    expect(total).toBeLessThan(gridArea - faceArea);
    expect(total).toBeGreaterThan(0.85 * (gridArea - faceArea));
  });

  const plainVerdict = (backdrop: (x: number, y: number) => Colour, crop = { x: 0, y: 0, width, height }) =>
    photoChecks(facts({ pixels: portrait(backdrop) }), crop, { width: 600, height: 800 }).find((check) => check.kind === 'plain-background');

  it.each([
    ['a flat grey backdrop', () => lightGrey, true],
    ['a faint, smooth gradient', (x: number): Colour => [200 + Math.round(x / 10), 200 + Math.round(x / 10), 210], true],
    ['stripes 2 px wide', stripes, false],
    ['stripes left of the face only', (x: number) => (x < 50 ? stripes(x) : lightGrey), false],
  ])('tells a plain backdrop from a busy one: %s', (_case, backdrop, passed) => {
    expect(plainVerdict(backdrop)?.passed).toBe(passed);
  });

  it('judges only the background inside the crop', () => {
    const leftStripes = (x: number) => (x < 50 ? stripes(x) : lightGrey);
    expect(plainVerdict(leftStripes, { x: 60, y: 0, width: 140, height: 250 })?.passed).toBe(true);
    expect(plainVerdict(leftStripes, { x: 0, y: 0, width: 120, height: 250 })?.passed).toBe(false);
  });

  it('frees its working planes once the grid is summed, and nothing it was given or gives back', () => {
    // A stand-in for ArrayBuffer.prototype.transfer that detaches the buffer and counts it.
    const proto = ArrayBuffer.prototype as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer };
    const own = Object.getOwnPropertyDescriptor(proto, 'transfer');
    let freed = 0;
    Object.defineProperty(proto, 'transfer', {
      configurable: true,
      value(this: ArrayBuffer, length: number) {
        freed++;
        structuredClone(this, { transfer: [this] });
        return new ArrayBuffer(length);
      },
    });
    const pixels = portrait(stripes);
    let grid;
    try {
      grid = facts({ pixels }).background!;
    } finally {
      if (own) Object.defineProperty(proto, 'transfer', own);
      else delete proto.transfer;
    }
    expect(freed).toBeGreaterThanOrEqual(4);
    expect([pixels.data.byteLength, faceMask.values.byteLength]).toEqual([width * height * 4, (width / 2) * (height / 2) * 4]);
    const kept = facts({ pixels: portrait(stripes) }).background!;
    expect([Array.from(grid.counts), Array.from(grid.gradientSums), Array.from(grid.luminanceSums)]).toEqual([
      Array.from(kept.counts),
      Array.from(kept.gradientSums),
      Array.from(kept.luminanceSums),
    ]);
  });

  it('takes the person’s label from under the face in a label mask', () => {
    const labels = new Uint8Array(faceMask.values.length).map((_, i) => (faceMask.values[i] > 0.5 ? 7 : 3));
    const asLabels = facts({ mask: { ...faceMask, values: labels } }).background!;
    const asConfidence = facts().background!;
    expect(Array.from(asLabels.counts)).toEqual(Array.from(asConfidence.counts));
  });
});

describe('the picture measures', () => {
  it('finds a convex outline and tells inside from outside', () => {
    const square = [
      { x: 0, y: 0 },
      { x: 10, y: 0 },
      { x: 5, y: 5 },
      { x: 10, y: 10 },
      { x: 0, y: 10 },
    ];
    const hull = convexHull(square);
    expect(hull).toHaveLength(4);
    expect([insideHull(hull, 5, 5), insideHull(hull, 9.9, 0.1), insideHull(hull, 10.1, 5), insideHull(hull, -1, -1)]).toEqual([true, true, false, false]);
  });

  it.each([
    ['a face-like outline', 40, 1],
    ['a thin sliver', 3, 1],
    ['an outline read on a sparse lattice', 40, 3],
    ['an outline larger than the lattice', 400, 2],
  ])('finds on each row the lattice points inside %s, as testing each point would', (_case, radius, step) => {
    // An irregular convex outline around (50, 60), rows and columns on half pixels as the face is read.
    const ring = Array.from({ length: 37 }, (_, i) => {
      const angle = (i / 37) * 2 * Math.PI;
      return { x: 50 + radius * Math.cos(angle) * (1 + 0.2 * Math.sin(3 * angle)), y: 60 + 1.3 * radius * Math.sin(angle) };
    });
    const hull = convexHull(ring);
    const columns = Math.ceil(120 / step);
    for (let y = 0.5; y < 130; y += step) {
      const inside = Array.from({ length: columns }, (_, i) => i).filter((i) => insideHull(hull, 0.5 + i * step, y));
      const [first, last] = latticeSpan(hull, y, 0.5, step, columns);
      const span = Array.from({ length: Math.max(0, last - first + 1) }, (_, i) => first + i);
      expect(span, `row ${y}`).toEqual(inside);
    }
  });

  it('measures a luminance step with the Scharr kernels', () => {
    const plane = new Float32Array(5 * 5).map((_, i) => (i % 5 >= 3 ? 100 : 0));
    const gradient = scharrMagnitude(plane, 5, 5);
    // Across the step: (3 + 10 + 3) × 100 on either side of it; nothing away from it.
    expect([gradient[2 * 5 + 2], gradient[2 * 5 + 3], gradient[2 * 5 + 0]]).toEqual([1600, 1600, 0]);
  });

  it('erodes a mask by a 4 × 4 square, leaving the edges of the picture alone', () => {
    const mask = new Uint8Array(10 * 3).fill(1);
    mask[1 * 10 + 5] = 0;
    const row = Array.from(erode(mask, 10, 3, 4).slice(10, 20));
    // A hole at 5 clears 4 to 7 (the square reaches 2 back and 1 ahead); the picture's edges stay.
    expect(row).toEqual([1, 1, 1, 1, 0, 0, 0, 0, 1, 1]);
  });

  it('overlaps histograms bin by bin', () => {
    expect(histogramOverlap([0.5, 0.5, 0], [0, 0.5, 0.5])).toBe(0.5);
  });

  it.each([
    ['facing the camera', [0, 0, 1], 0, 0],
    ['turned 20°', [Math.sin(0.349066), 0, Math.cos(0.349066)], 20, 0],
    ['nodded 10°', [0, Math.sin(0.174533), Math.cos(0.174533)], 0, 10],
  ])('reads yaw and pitch from the forward axis of the matrix: %s', (_case, forward, yaw, pitch) => {
    const matrix = [1, 0, 0, 0, 0, 1, 0, 0, ...forward, 0, 0, 0, -40, 1];
    const pose = yawPitchOf(matrix);
    expect(pose.yaw).toBeCloseTo(yaw, 3);
    expect(pose.pitch).toBeCloseTo(pitch, 3);
  });
});

describe('the landmarker adapter', () => {
  it('puts a window’s meshes into working pixels and picks the face nearest the chosen eyes', () => {
    const normalised = (m: Point[]) => m.map((p) => ({ x: p.x / 400, y: p.y / 500, z: 0 }));
    const near = mesh();
    const far = mesh({ at: { x: 300, y: 400 }, scale: 0.5 });
    const matrix = { rows: 4, columns: 4, data: Array.from({ length: 16 }, (_, i) => i) };
    const found = meshesFromLandmarker(
      { faceLandmarks: [normalised(far), normalised(near)], facialTransformationMatrixes: [{ ...matrix, data: [] }, matrix] },
      { x: 10, y: 20, width: 400, height: 500 },
      { x: 110, y: 120 },
    );
    expect(found?.chosen).toBe(1);
    expect(found?.transform).toEqual(matrix.data);
    expect(found?.meshes[1][33].x).toBeCloseTo(80, 6);
    expect(found?.meshes[1][33].y).toBeCloseTo(120, 6);
  });
});
