import { describe, expect, it, vi } from 'vitest';
import {
  analyzePhoto,
  crownWindow,
  faceFromWindow,
  fineTileSide,
  locateFaceInTiles,
  locateFaceInWindows,
  sampleWindow,
  tileGrid,
  tileSampleSize,
  warmUpModels,
  type AnalysisSteps,
} from './analyzePhoto';
import { frameFace, idCardHead, scaleFace } from './framing';
import { defaultCrop } from '../crop/cropRect';
import { expectRect } from '../crop/expectRect';
import type { DrawingSurface, ImageServices } from './imageServices';
import type { PersonWindows } from './segmentation';
import type { CropRect, FaceGeometry } from './types';
import type { FaceMeshes, PhotoFacts, PhotoFactsInput } from '../checks/photoFacts';
import { photoChecks } from '../checks/photoChecks';
import { chinTexture } from '../checks/chinTexture';
import { meshChinPoint, meshEyeCorners } from '../checks/photoFacts';
import { chinPerLipCrease, meshLipCrease } from './beardChin';

/** The default output: 600 × 800, an aspect of 0.75. */
const idCard = { width: 600, height: 800 };

/** A stand-in bitmap that records whether it was released. */
class FakeBitmap {
  closed = false;
  constructor(
    readonly width: number,
    readonly height: number,
    readonly label: string,
  ) {}
  close(): void {
    this.closed = true;
  }
}

const asBitmap = (fake: FakeBitmap) => fake as unknown as ImageBitmap;
const fakeOf = (bitmap: ImageBitmap) => bitmap as unknown as FakeBitmap;
/** A photo held as a picture of its own size, as small photos are. */
const wholePhoto = (fake: FakeBitmap) => ({ picture: asBitmap(fake), width: fake.width, height: fake.height });

/** Image services over fake bitmaps, remembering every bitmap they make and every window drawn. */
function fakeImages(options: { noContext?: boolean } = {}) {
  const made: FakeBitmap[] = [];
  const drawn: CropRect[] = [];
  /** The bitmaps whose pixels were let go of, in turn. */
  const forgotten: FakeBitmap[] = [];
  const images: ImageServices = {
    resize: vi.fn(async (_bitmap: ImageBitmap, width: number, height: number) => {
      const copy = new FakeBitmap(width, height, 'copy');
      made.push(copy);
      return asBitmap(copy);
    }),
    createSurface: (width, height): DrawingSurface => ({
      getContext: () =>
        options.noContext
          ? null
          : { drawImage: (_image, x, y, w, h) => void drawn.push({ x, y, width: w, height: h }) },
      transferToImageBitmap: () => {
        const sample = new FakeBitmap(width, height, `sample ${drawn.length}`);
        made.push(sample);
        return asBitmap(sample);
      },
    }),
    pixels: vi.fn((bitmap: ImageBitmap) => ({ data: new Uint8ClampedArray(4), width: bitmap.width, height: bitmap.height })),
    forget: vi.fn((bitmap: ImageBitmap) => void forgotten.push(fakeOf(bitmap))),
  };
  return { images, made, drawn, forgotten };
}

/** The mask every fake crown reading comes with: 3 × 2 labels, as the segmenter gives them for its sample. */
const crownMask = { labels: Uint8Array.of(0, 0, 1, 1, 0, 0), width: 3, height: 2 };

/** Fake model steps; each answers by the label of the bitmap it is shown. */
function fakeSteps(
  answers: {
    landmarks?: Partial<Record<string, FaceGeometry>>;
    detector?: Partial<Record<string, FaceGeometry>>;
    /** The crown the segmenter finds, above the face it is given, as a share of its top-to-chin span. */
    crownAbove?: number | null;
    windows?: PersonWindows | null;
    /** What the facts measure answers; left out, a record of its input. */
    facts?: PhotoFacts | null;
  },
  images: ImageServices,
) {
  const calls: string[] = [];
  const measured: PhotoFactsInput[] = [];
  const steps: AnalysisSteps = {
    locateFaceByLandmarks: (image) => {
      calls.push(`landmarks on ${fakeOf(image).label}`);
      return answers.landmarks?.[fakeOf(image).label] ?? null;
    },
    locateFaceByDetector: (image) => {
      calls.push(`detector on ${fakeOf(image).label}`);
      return answers.detector?.[fakeOf(image).label] ?? null;
    },
    findCrownLine: (image, face) => {
      calls.push(`crown on ${fakeOf(image).label}`);
      return { line: answers.crownAbove == null ? null : crownOver(face, answers.crownAbove), mask: crownMask };
    },
    findPersonWindows: (image) => {
      calls.push(`windows on ${fakeOf(image).label}`);
      return answers.windows ?? null;
    },
    measureFacts: (input) => {
      measured.push(input);
      return answers.facts === undefined ? someFacts : answers.facts;
    },
    images,
  };
  return { steps, calls, measured };
}

/** Facts of a face that passes every check but the resolution, with no background to judge. */
const someFacts: PhotoFacts = {
  eyeDistance: 60,
  eyeOpening: 0.06,
  mouthOpening: 0.05,
  yawDegrees: 1,
  pitchDegrees: -2,
  rollDegrees: 0.5,
  otherFaceShare: 0,
  cheekOverlap: 0.9,
  brightShare: 0,
  darkShare: 0.1,
  meanLuminance: 0.3,
  cheekA: 12,
  cheekB: 15,
  background: null,
};

/** One face's meshes as the landmarker gives them: three points are enough for the analysis to carry. */
const meshOf = (points: [number, number][]): FaceMeshes => ({
  meshes: [points.map(([x, y]) => ({ x, y }))],
  chosen: 0,
  transform: [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
});

/** A face in working pixels of a copy of about 1024 × 768, with a crown line inside its reach. */
const workingFace: FaceGeometry = { centerX: 512, eyeLineY: 300, chinY: 380, faceTopY: 250, width: 60 };
const workingCrownAbove = 50 / 130;
/** The crown a share of the face's top-to-chin span above its top, in the face's pixels. */
const crownOver = (face: FaceGeometry, share: number) => face.faceTopY - share * (face.chinY - face.faceTopY);
const workingCrown = crownOver(workingFace, workingCrownAbove);

/** Every tile both tile passes sample when neither finds a face: the first tiles, then the finer ones. */
const allTiles = (width: number, height: number) => [...tileGrid(width, height), ...tileGrid(width, height, fineTileSide)];

describe('analyzePhoto scaling', () => {
  it.each([
    { photo: [4032, 3024], copy: [1024, 768], factor: 3.9375 },
    { photo: [4000, 3001], copy: [1024, 768], factor: 3.90625 },
    { photo: [1025, 1025], copy: [1024, 1024], factor: 1025 / 1024 },
    { photo: [3000, 4000], copy: [768, 1024], factor: 4000 / 1024 },
    { photo: [1024, 700], copy: null, factor: 1 },
    { photo: [700, 1024], copy: null, factor: 1 },
    { photo: [640, 480], copy: null, factor: 1 },
  ])('analyses $photo on a copy of $copy and scales back by $factor', async ({ photo, copy, factor }) => {
    const { images, made } = fakeImages();
    const input = new FakeBitmap(photo[0], photo[1], 'photo');
    const working = copy ? 'copy' : 'photo';
    const { steps, calls } = fakeSteps({ landmarks: { [working]: workingFace }, crownAbove: workingCrownAbove }, images);

    const result = await analyzePhoto(wholePhoto(input), idCard, steps);

    if (copy) {
      expect(images.resize).toHaveBeenCalledExactlyOnceWith(input, copy[0], copy[1]);
    } else {
      expect(images.resize).not.toHaveBeenCalled();
    }
    // The crown is read from a sample of the head's part of the working copy.
    expect(calls).toEqual([`landmarks on ${working}`, 'crown on sample 1']);
    expect(result.faceFound).toBe(true);
    expectRect(result.crop, frameFace(scaleFace(workingFace, factor), workingCrown * factor, 0.75, photo[0], photo[1]));
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
    expect(input.closed).toBe(false);
    expect(result.image.picture).toBe(input);
  });

  it.each([
    { picture: [2048, 1536], copy: true },
    { picture: [1024, 768], copy: false },
  ])('frames a 4000 × 3000 photo held as a $picture picture in the photo\'s own pixels', async ({ picture, copy }) => {
    const { images } = fakeImages();
    const input = new FakeBitmap(picture[0], picture[1], copy ? 'picture' : 'copy');
    const { steps } = fakeSteps({ landmarks: { copy: workingFace }, crownAbove: workingCrownAbove }, images);
    const result = await analyzePhoto({ picture: asBitmap(input), width: 4000, height: 3000 }, idCard, steps);
    if (copy) expect(images.resize).toHaveBeenCalledExactlyOnceWith(input, 1024, 768);
    else expect(images.resize).not.toHaveBeenCalled();
    expectRect(result.crop, frameFace(scaleFace(workingFace, 4000 / 1024), workingCrown * (4000 / 1024), 0.75, 4000, 3000));
    expect(input.closed).toBe(false);
  });

  it.each([
    // The crown's sample is let go of as it is closed, before the photo and its copy.
    { photo: [4000, 3000], working: 'copy', forgotten: ['sample 1', 'photo', 'copy'] },
    { photo: [1024, 768], working: 'photo', forgotten: ['sample 1', 'photo'] },
  ])('lets go of the pixels of $forgotten once a $photo photo is analysed, framed or failed', async ({ photo, working, forgotten }) => {
    for (const fails of [false, true]) {
      const { images, forgotten: letGo } = fakeImages();
      const input = new FakeBitmap(photo[0], photo[1], 'photo');
      const { steps } = fakeSteps({ landmarks: { [working]: workingFace }, crownAbove: workingCrownAbove }, images);
      const failing: AnalysisSteps = {
        ...steps,
        findCrownLine: async () => {
          throw new Error('segmenter gone');
        },
      };
      const analysed = analyzePhoto(wholePhoto(input), idCard, fails ? failing : steps);
      if (fails) await expect(analysed).rejects.toThrow('segmenter gone');
      else expect((await analysed).faceFound).toBe(true);
      expect(letGo.map((bitmap) => bitmap.label)).toEqual(forgotten);
      // The picture stays the caller's, to be drawn; only its pixels read for the analysis go.
      expect(input.closed).toBe(false);
    }
  });

  it('scales the face by one factor on both axes, not by the rounded copy size', async () => {
    const { images } = fakeImages();
    const input = new FakeBitmap(4000, 3001, 'photo');
    const { steps } = fakeSteps({ landmarks: { copy: workingFace }, crownAbove: workingCrownAbove }, images);
    const result = await analyzePhoto(wholePhoto(input), idCard, steps);
    // Crown at 8 % of the crop height: y = crown × 3.90625 − 0.08 × height.
    const height = (workingFace.chinY - workingCrown) * 3.90625 / 0.6;
    expect(result.crop.height).toBeCloseTo(height, 6);
    expect(result.crop.y).toBeCloseTo(workingCrown * 3.90625 - 0.08 * height, 6);
  });

  it.each([
    ['a head tilted 12° with "Level the eyes" on: turned, and no tilt doubt', 12, true, 12],
    ['a head tilted 12° with it off: upright', 12, false, undefined],
    ['a head tilted 0.5° with it on: upright', 0.5, true, undefined],
    ['a head tilted 25° with it on: upright', 25, true, undefined],
  ])('%s', async (_case, tiltDegrees, levelEyes, angle) => {
    const { images } = fakeImages();
    const tilted = { ...workingFace, tiltDegrees, rollDegrees: tiltDegrees };
    const { steps } = fakeSteps({ landmarks: { copy: tilted }, crownAbove: workingCrownAbove }, images);
    const rule = { ...idCardHead, levelEyes };
    const result = await analyzePhoto(wholePhoto(new FakeBitmap(4000, 3000, 'photo')), idCard, steps, rule);
    expect(result.crop.angle).toBe(angle);
    expect(result.faces?.levelled !== undefined).toBe(angle !== undefined);
    const tiltDoubt = result.doubts.some((doubt) => doubt.endsWith('which the crop cannot level'));
    expect(tiltDoubt).toBe(tiltDegrees > 8 && angle === undefined);
  });

  it('passes a crown line of 0 on as a measured line', async () => {
    const { images } = fakeImages();
    const nearTop: FaceGeometry = { centerX: 512, eyeLineY: 150, chinY: 250, faceTopY: 100, width: 60 };
    const { steps } = fakeSteps({ landmarks: { copy: nearTop }, crownAbove: 100 / 150 }, images);
    const result = await analyzePhoto(wholePhoto(new FakeBitmap(2048, 1536, 'photo')), idCard, steps);
    expectRect(result.crop, frameFace(scaleFace(nearTop, 2), 0, 0.75, 2048, 1536));
    expect(result.crop).not.toEqual(frameFace(scaleFace(nearTop, 2), null, 0.75, 2048, 1536));
  });

  it.each([
    { what: 'a new, evened bitmap', evens: true, segmented: 'evened' },
    { what: 'the sample as drawn', evens: false, segmented: 'sample 1' },
  ])('segments the crown on $what, with the face in its pixels, and releases every sample', async ({ evens, segmented }) => {
    const { images, made } = fakeImages();
    const { steps, calls } = fakeSteps({ landmarks: { copy: workingFace }, crownAbove: workingCrownAbove }, images);
    const given: { sample: string; face: FaceGeometry }[] = [];
    steps.evenCrownSample = (sample, face) => {
      given.push({ sample: fakeOf(sample).label, face });
      if (!evens) return sample;
      sample.close();
      const evened = new FakeBitmap(sample.width, sample.height, 'evened');
      made.push(evened);
      return asBitmap(evened);
    };
    const result = await analyzePhoto(wholePhoto(new FakeBitmap(2048, 1536, 'photo')), idCard, steps);
    expect(calls).toEqual(['landmarks on copy', `crown on ${segmented}`]);
    expect(given.map(({ sample }) => sample)).toEqual(['sample 1']);
    // The face the segmenter is told of, in the same sample pixels the evening measures.
    const window = crownWindow(workingFace, { width: 1024, height: 768 } as ImageBitmap);
    expect(given[0].face.eyeLineY).toBeCloseTo(((workingFace.eyeLineY - window.y) * made[1].height) / window.height);
    expect(given[0].face.centerX).toBeCloseTo(((workingFace.centerX - window.x) * made[1].width) / window.width);
    // The crown read on the evened sample is placed as one read on the drawn sample.
    expectRect(result.crop, frameFace(scaleFace(workingFace, 2), workingCrown * 2, 0.75, 2048, 1536));
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
  });

  it('proposes the centred default crop when no face is found', async () => {
    const { images, made } = fakeImages();
    const input = new FakeBitmap(4000, 3000, 'photo');
    const { steps } = fakeSteps({}, images);
    const result = await analyzePhoto(wholePhoto(input), idCard, steps);
    expect(result).toEqual({
      image: wholePhoto(input),
      crop: { x: 875, y: 0, width: 2250, height: 3000 },
      faceFound: false,
      faces: null,
      facts: null,
      checks: [],
      doubts: ['No face found'],
    });
    expect(result.image.picture).toBe(input);
    // The copy, and one sample per tile of both tile passes.
    expect(made).toHaveLength(1 + allTiles(1024, 768).length);
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
  });
});

describe('locateFaceInWindows', () => {
  // Two 256-pixel windows on a 1000 × 800 working bitmap: k = 2 from sample to working pixels.
  const left = { x: 100, y: 200, width: 256, height: 256 };
  const right = { x: 600, y: 200, width: 256, height: 256 };
  const person: PersonWindows = { windows: [left, right], topY: 150 };
  /** A face in sample pixels whose eye distance maps to 20 working pixels. */
  const sampleFace = (eyeLineY: number): FaceGeometry => ({
    centerX: 256,
    eyeLineY,
    chinY: eyeLineY + 60,
    faceTopY: eyeLineY - 30,
    width: 40,
  });
  // Reach: eye line at most 3.5 × 20 = 70 below topY 150, so at most 220 = 200 + 40 ÷ 2.
  const atReach = sampleFace(40);
  const beyondReach = sampleFace(42);

  it.each([
    {
      name: 'takes a landmark face in the first window at exactly the reach',
      landmarks: { 'sample 1': atReach },
      detector: {},
      expected: { window: left, face: atReach },
      calls: ['windows on working', 'landmarks on sample 1'],
    },
    {
      name: 'passes over a face beyond the reach, without the detector, and tries the next window',
      landmarks: { 'sample 1': beyondReach, 'sample 2': atReach },
      detector: { 'sample 1': atReach },
      expected: { window: right, face: atReach },
      calls: ['windows on working', 'landmarks on sample 1', 'landmarks on sample 2'],
    },
    {
      name: 'asks the detector when the landmarks find nothing in a window',
      landmarks: {},
      detector: { 'sample 1': atReach },
      expected: { window: left, face: atReach },
      calls: ['windows on working', 'landmarks on sample 1', 'detector on sample 1'],
    },
    {
      name: 'gives none when no window holds a face',
      landmarks: {},
      detector: {},
      expected: null,
      calls: ['windows on working', 'landmarks on sample 1', 'detector on sample 1', 'landmarks on sample 2', 'detector on sample 2'],
    },
  ])('$name', async ({ landmarks, detector, expected, calls: expectedCalls }) => {
    const { images, made, drawn } = fakeImages();
    const working = new FakeBitmap(1000, 800, 'working');
    const { steps, calls } = fakeSteps({ landmarks, detector, windows: person }, images);

    const face = await locateFaceInWindows(asBitmap(working), steps);

    expect(calls).toEqual(expectedCalls);
    if (expected === null) {
      expect(face).toBeNull();
    } else {
      const { window, face: found } = expected;
      expect(face).toEqual({
        centerX: window.x + found.centerX / 2,
        eyeLineY: window.y + found.eyeLineY / 2,
        chinY: window.y + found.chinY / 2,
        faceTopY: window.y + found.faceTopY / 2,
        width: found.width / 2,
      });
    }
    expect(drawn).toEqual(person.windows.slice(0, made.length));
    expect(made.every((sample) => sample.closed && sample.width === 512 && sample.height === 512)).toBe(true);
    expect(working.closed).toBe(false);
  });

  it('gives none without a person region and draws no sample', async () => {
    const { images, made } = fakeImages();
    const { steps } = fakeSteps({ landmarks: { 'sample 1': atReach }, windows: null }, images);
    expect(await locateFaceInWindows(asBitmap(new FakeBitmap(1000, 800, 'working')), steps)).toBeNull();
    expect(made).toHaveLength(0);
  });
});

describe('what the analysis tells of how it found the face', () => {
  const face: FaceGeometry = { centerX: 320, eyeLineY: 200, chinY: 280, faceTopY: 150, width: 60 };
  // In the window's 512 sample of a 256 square at the origin: twice the working pixels.
  const person: PersonWindows = { windows: [{ x: 0, y: 0, width: 256, height: 256 }], topY: 100 };
  const inWindow = scaleFace({ centerX: 128, eyeLineY: 150, chinY: 200, faceTopY: 120, width: 30 }, 2);

  it.each([
    { name: 'a face on the whole photo with a traced crown', answers: { landmarks: { photo: face }, crownAbove: 0.4 }, foundBy: 'whole', how: 'traced', traced: true },
    { name: 'a face on the whole photo with no crown line', answers: { landmarks: { photo: face }, crownAbove: null }, foundBy: 'whole', how: 'estimated', traced: false },
    { name: 'a crown line too high to be a head', answers: { landmarks: { photo: face }, crownAbove: 2 }, foundBy: 'whole', how: 'estimated', traced: true },
    { name: 'a face found in a window on the person', answers: { landmarks: { 'sample 1': inWindow }, windows: person, crownAbove: 0.4 }, foundBy: 'window', how: 'traced', traced: true },
  ] as const)('tells $name', async ({ answers, foundBy, how, traced }) => {
    const { images } = fakeImages();
    const { steps } = fakeSteps(answers, images);
    const result = await analyzePhoto(wholePhoto(new FakeBitmap(640, 480, 'photo')), idCard, steps);
    expect(result.faces?.foundBy).toBe(foundBy);
    const crown = result.faces!.crown!;
    expect(crown.how).toBe(how);
    expect(crown.trace !== null).toBe(traced);
    expect(crown.y).toBe(how === 'traced' ? crown.trace : crown.estimate);
    // The estimate sits above the face's top, wherever the trace went.
    const found = foundBy === 'whole' ? face : scaleFace(inWindow, 0.5);
    expect(crown.estimate).toBeLessThan(found.faceTopY);
    // The face the crop was framed on, in the photo's pixels, and a doubt for a crown not measured.
    expect(result.faces?.geometry).toEqual(scaleFace(found, 1));
    expect(result.doubts.includes('The crown was estimated, not measured')).toBe(how === 'estimated');
  });

  it('carries the head\'s lean and the next widest face, and doubts them when they are large', async () => {
    const { images } = fakeImages();
    const leaning = { ...face, rollDegrees: -12, otherFaces: 1, otherFaceShare: 0.9 };
    const { steps } = fakeSteps({ landmarks: { photo: leaning }, crownAbove: 0.4 }, images);
    const result = await analyzePhoto(wholePhoto(new FakeBitmap(640, 480, 'photo')), idCard, steps);
    expect(result.faces).toMatchObject({ rollDegrees: -12, otherFaces: 1, otherFaceShare: 0.9 });
    expect(result.doubts).toEqual(
      expect.arrayContaining(['Two faces of similar size: is the right person in the crop?', 'The head is tilted 12°, which the crop cannot level']),
    );
  });
});

describe('the facts the photo checks read', () => {
  // A 2048 × 1536 photo analysed on its 1024 × 768 copy: two photo pixels per working pixel.
  const photo = () => new FakeBitmap(2048, 1536, 'photo');
  const wholeMesh = meshOf([[482, 300], [542, 300], [512, 380]]);
  // A window of 256 at (256, 128) seen as a 512 sample: half a working pixel per sample pixel.
  const person: PersonWindows = { windows: [{ x: 256, y: 128, width: 256, height: 256 }], topY: 150 };
  const inSample: FaceGeometry = { centerX: 256, eyeLineY: 200, chinY: 320, faceTopY: 120, width: 60 };
  const sampleMesh = meshOf([[226, 200], [286, 200], [256, 320]]);
  const wholeFace = { ...workingFace, mesh: wholeMesh };
  const windowFace = faceFromWindow(inSample, person.windows[0]);

  it.each([
    { pass: 'the whole copy', answers: { landmarks: { copy: wholeFace } }, face: workingFace, points: [[482, 300], [542, 300], [512, 380]] },
    {
      pass: 'a window on the person',
      answers: { landmarks: { 'sample 1': { ...inSample, mesh: sampleMesh } }, windows: person },
      face: windowFace,
      points: [[256 + 113, 128 + 100], [256 + 143, 128 + 100], [256 + 128, 128 + 160]],
    },
  ])('measures the mesh found on $pass in working pixels, with the copy\'s pixels and the crown window\'s mask', async ({ answers, face, points }) => {
    const { images, made } = fakeImages();
    const { steps, measured } = fakeSteps({ ...answers, crownAbove: workingCrownAbove }, images);
    const result = await analyzePhoto(wholePhoto(photo()), idCard, steps);
    expect(measured).toHaveLength(1);
    const [input] = measured;
    expect(input.meshes[0].map(({ x, y }) => [x, y])).toEqual(points);
    expect([input.chosen, input.transform]).toEqual([0, wholeMesh.transform]);
    expect(input.toSource).toBe(2);
    // The working copy's own pixels, read while it was still open.
    const copy = made[0];
    expect(copy.label).toBe('copy');
    expect(images.pixels).toHaveBeenCalledExactlyOnceWith(asBitmap(copy));
    expect([input.pixels.width, input.pixels.height]).toEqual([1024, 768]);
    // The segmenter's labels, placed on the part of the copy the crown was read from.
    expect(input.mask).toEqual({ values: crownMask.labels, width: 3, height: 2, area: crownWindow(face, { width: 1024, height: 768 }) });
    expect(result.facts).toBe(someFacts);
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
  });

  it('checks the proposed crop at the output size, not only at its aspect', async () => {
    const { images } = fakeImages();
    const { steps } = fakeSteps({ landmarks: { copy: wholeFace }, crownAbove: workingCrownAbove }, images);
    const passport = { width: 827, height: 1063 };
    const result = await analyzePhoto(wholePhoto(photo()), passport, steps);
    expect(result.checks).toEqual(photoChecks(someFacts, result.crop, passport));
    const resolution = result.checks.find((check) => check.kind === 'resolution');
    expect(resolution?.advice).toContain(`for an output of 827 × 1063`);
    expect(result.checks.filter((check) => !check.passed).map((check) => check.kind)).toEqual(['resolution']);
  });

  it('reads the texture at the chin on the chosen mesh in the copy\'s pixels, doubts a beard that ends at the chin point and frames the chin above it', async () => {
    // Eyes 60 px apart about (512, 300), the chin point 90 px below: a coarse beard above the
    // point, faintly grained skin everywhere else. The lip crease 50 px below the eyes puts the
    // chin at 300 + 1.29 × 50 = 364.5 working pixels, above the located 380.
    const points = Array.from({ length: 468 }, () => ({ x: 512, y: 330 }));
    const set = (index: number, x: number, y: number) => (points[index] = { x, y });
    set(meshEyeCorners.left[0], 467, 300);
    set(meshEyeCorners.left[1], 497, 300);
    set(meshEyeCorners.right[0], 557, 300);
    set(meshEyeCorners.right[1], 527, 300);
    set(meshChinPoint, 512, 390);
    set(meshLipCrease, 512, 350);
    const data = new Uint8ClampedArray(1024 * 768 * 4);
    for (let y = 0; y < 768; y++) {
      for (let x = 0; x < 1024; x++) {
        const beard = y >= 350 && y < 390 && Math.abs(x - 512) < 40;
        const grain = (Math.floor(x / 3) + Math.floor(y / 3)) % 2;
        const value = beard ? 60 + 90 * grain : 170 + 4 * grain;
        data.set([value, value, value, 255], (y * 1024 + x) * 4);
      }
    }
    const pixels = { data, width: 1024, height: 768 };
    const { images } = fakeImages();
    images.pixels = vi.fn(() => pixels);
    const { steps } = fakeSteps({ landmarks: { copy: { ...wholeFace, mesh: { ...wholeMesh, meshes: [points] } } }, crownAbove: workingCrownAbove }, images);
    const result = await analyzePhoto(wholePhoto(photo()), idCard, steps);
    expect(result.faces?.chin).toEqual(chinTexture(points, pixels));
    expect(result.doubts).toContain('A beard may hide the chin');
    const framed = result.faces!.geometry!;
    expect(framed.chinY).toBeCloseTo(2 * (300 + chinPerLipCrease * 50), 9);
    expect({ ...framed, chinY: 0 }).toEqual({ ...scaleFace(workingFace, 2), chinY: 0 });
    expect(result.crop).toEqual(frameFace(framed, result.faces!.crown!.trace, idCard.width / idCard.height, 2048, 1536));
  });

  it.each([
    { name: 'a face only the detector found in a window: no mesh', answers: { detector: { 'sample 1': inSample }, windows: person }, off: false },
    { name: 'the checks switched off', answers: { landmarks: { copy: wholeFace } }, off: true },
    { name: 'a mesh the facts cannot be measured on', answers: { landmarks: { copy: wholeFace }, facts: null }, off: false },
  ])('gives no facts and no checks for $name, and frames the face all the same', async ({ answers, off }) => {
    const { images } = fakeImages();
    const faked = fakeSteps({ ...answers, crownAbove: workingCrownAbove }, images);
    const steps = off ? { ...faked.steps, measureFacts: null } : faked.steps;
    const result = await analyzePhoto(wholePhoto(photo()), idCard, steps);
    expect(result.faceFound).toBe(true);
    expect([result.facts, result.checks]).toEqual([null, []]);
    expect(result.faces?.chin).toBeUndefined();
    if (!('facts' in answers)) {
      expect(faked.measured).toHaveLength(0);
      expect(images.pixels).not.toHaveBeenCalled();
    }
  });
});

describe('the tile pass for a small face', () => {
  it.each([
    ['a picture larger than a tile', 1000, 800, [0, 192, 384, 576, 744], [0, 192, 384, 544]],
    ['a picture one tile wide', 256, 600, [0], [0, 192, 344]],
    ['a picture narrower than a tile', 200, 300, [0], [0, 100]],
  ])('covers %s with overlapping tiles', (_case, width, height, xs, ys) => {
    const tiles = tileGrid(width, height);
    const side = Math.min(256, width, height);
    expect(tiles).toEqual(ys.flatMap((y) => xs.map((x) => ({ x, y, width: side, height: side }))));
  });

  // A 1000 × 800 working copy; its tile at (192, 384) shows the detector a face; in the tile's
  // sample (128 for 256 pixels) the face is 15 wide with its eyes at (50, 75).
  const tileFace: FaceGeometry = { centerX: 50, eyeLineY: 75, chinY: 90, faceTopY: 67.5, width: 15, tiltDegrees: 2 };
  const inWorking = { centerX: 192 + 100, eyeLineY: 384 + 150, width: 30 };

  it('confirms the widest detection with the landmarks in a window around it, in working pixels', async () => {
    const { images, made, drawn } = fakeImages();
    const tileIndex = tileGrid(1000, 800).findIndex((tile) => tile.x === 192 && tile.y === 384);
    // The window around the face is the sample drawn after every tile: 5 eye distances, centred.
    const windowLabel = `sample ${tileGrid(1000, 800).length + 1}`;
    const landmarksFace: FaceGeometry = { centerX: 256, eyeLineY: 256, chinY: 330, faceTopY: 210, width: 100 };
    const { steps } = fakeSteps({ detector: { [`sample ${tileIndex + 1}`]: tileFace }, landmarks: { [windowLabel]: landmarksFace } }, images);
    const face = await locateFaceInTiles(asBitmap(new FakeBitmap(1000, 800, 'working')), steps);
    const window = drawn[drawn.length - 1];
    expect(window).toEqual({ x: inWorking.centerX - 75, y: inWorking.eyeLineY - 75, width: 150, height: 150 });
    const k = 512 / 150;
    expect(face?.centerX).toBeCloseTo(window.x + 256 / k, 9);
    expect(face?.eyeLineY).toBeCloseTo(window.y + 256 / k, 9);
    expect(face?.width).toBeCloseTo(100 / k, 9);
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
  });

  it('tries finer tiles, cut from the larger picture, when the first tiles find nothing', async () => {
    const { images, drawn } = fakeImages();
    const first = tileGrid(1000, 800).length;
    const fine = tileGrid(1000, 800, fineTileSide);
    const fineIndex = fine.findIndex((tile) => tile.x === 192 && tile.y === 384);
    expect(fineIndex).toBeGreaterThan(0);
    // In the fine tile's sample (128 for 128 working pixels) the face is 15 wide, eyes at (50, 75).
    const windowLabel = `sample ${first + fine.length + 1}`;
    const landmarksFace: FaceGeometry = { centerX: 256, eyeLineY: 256, chinY: 330, faceTopY: 210, width: 100 };
    const { steps, calls } = fakeSteps(
      { detector: { [`sample ${first + fineIndex + 1}`]: tileFace }, landmarks: { [windowLabel]: landmarksFace } },
      images,
    );
    const working = asBitmap(new FakeBitmap(1000, 800, 'working'));
    const face = await locateFaceInTiles(working, steps, async () => {}, asBitmap(new FakeBitmap(4000, 3200, 'photo')));
    expect(calls.filter((call) => call.startsWith('detector'))).toHaveLength(first + fine.length);
    // Every sample is cut from the picture four times the working size.
    expect(drawn[first + fineIndex]).toEqual({ x: 192 * 4, y: 384 * 4, width: 512, height: 512 });
    // The face the fine tile saw: eyes at (192 + 50, 384 + 75), 15 apart; the window is 75 around them.
    const window = { x: 242 - 37.5, y: 459 - 37.5, width: 75, height: 75 };
    expect(drawn[drawn.length - 1]).toEqual({ x: window.x * 4, y: window.y * 4, width: 300, height: 300 });
    const k = 512 / 75;
    expect(face?.centerX).toBeCloseTo(window.x + 256 / k, 9);
    expect(face?.width).toBeCloseTo(100 / k, 9);
  });

  it('samples every tile at the detector\'s input size, and the window for the landmarks at 512', async () => {
    const { images, made } = fakeImages();
    const landmarksFace: FaceGeometry = { centerX: 256, eyeLineY: 256, chinY: 330, faceTopY: 210, width: 100 };
    const tiles = tileGrid(1000, 800).length;
    const { steps } = fakeSteps({ detector: { 'sample 1': tileFace }, landmarks: { [`sample ${tiles + 1}`]: landmarksFace } }, images);
    await locateFaceInTiles(asBitmap(new FakeBitmap(1000, 800, 'working')), steps);
    expect(made.slice(0, tiles).every((sample) => sample.width === tileSampleSize && sample.height === tileSampleSize)).toBe(true);
    expect([made[tiles].width, made[tiles].height]).toEqual([512, 512]);
  });

  it('confirms the widest face of all the tiles found, not the first', async () => {
    const { images, drawn } = fakeImages();
    const wider: FaceGeometry = { centerX: 64, eyeLineY: 64, chinY: 84, faceTopY: 54, width: 20 };
    const windowLabel = `sample ${tileGrid(1000, 800).length + 1}`;
    const landmarksFace: FaceGeometry = { centerX: 256, eyeLineY: 256, chinY: 330, faceTopY: 210, width: 100 };
    // The first tile (at the origin) sees the 15-wide face, the last one the 20-wide one.
    const last = tileGrid(1000, 800).length;
    const { steps } = fakeSteps(
      { detector: { 'sample 1': tileFace, [`sample ${last}`]: wider }, landmarks: { [windowLabel]: landmarksFace } },
      images,
    );
    const lastTile = tileGrid(1000, 800)[last - 1];
    await locateFaceInTiles(asBitmap(new FakeBitmap(1000, 800, 'working')), steps);
    // 20 in the 128 sample of a 256 tile is 40 working pixels; the window is 5 of them around the eyes.
    const eyes = { x: lastTile.x + 128, y: lastTile.y + 128 };
    const side = 5 * 40;
    expect(drawn[drawn.length - 1]).toEqual({
      x: Math.min(eyes.x - side / 2, 1000 - side),
      y: Math.min(eyes.y - side / 2, 800 - side),
      width: side,
      height: side,
    });
  });

  it('takes a detection the landmarks do not confirm for a pattern', async () => {
    const { images } = fakeImages();
    const { steps } = fakeSteps({ detector: { 'sample 1': tileFace } }, images);
    expect(await locateFaceInTiles(asBitmap(new FakeBitmap(1000, 800, 'working')), steps)).toBeNull();
  });
});

describe('sampleWindow', () => {
  it('draws the window of the bitmap into a new 512 × 512 bitmap', () => {
    const { images, made, drawn } = fakeImages();
    const window = { x: 10.5, y: 20.25, width: 300.5, height: 300.5 };
    const sample = sampleWindow(asBitmap(new FakeBitmap(800, 600, 'working')), window, images);
    expect(drawn).toEqual([window]);
    expect(made).toEqual([sample]);
    expect([sample.width, sample.height]).toEqual([512, 512]);
  });

  it('fails when the surface has no 2-D context', () => {
    const { images } = fakeImages({ noContext: true });
    expect(() => sampleWindow(asBitmap(new FakeBitmap(800, 600, 'working')), { x: 0, y: 0, width: 10, height: 10 }, images)).toThrow(
      '2d canvas unavailable',
    );
  });
});

describe('analyzePhoto with models missing', () => {
  // The face is hidden from the whole-photo landmark pass and shows only to the detector in the
  // window, or is plain to see; each model slot that is empty answers none, as the real ones do.
  const windowFace: FaceGeometry = { centerX: 256, eyeLineY: 200, chinY: 300, faceTopY: 140, width: 100 };
  const person: PersonWindows = { windows: [{ x: 0, y: 0, width: 512, height: 512 }], topY: 50 };

  function stepsWith(models: { landmarker: boolean; detector: boolean; segmenter: boolean }, faceInWholePhoto: boolean) {
    const { images, made } = fakeImages();
    const { steps, calls } = fakeSteps(
      {
        landmarks: models.landmarker && faceInWholePhoto ? { photo: workingFace } : {},
        detector: models.detector ? { 'sample 1': windowFace } : {},
        windows: models.segmenter ? person : null,
        crownAbove: models.segmenter ? workingCrownAbove : null,
      },
      images,
    );
    return { steps, calls, made };
  }

  const all = { landmarker: true, detector: true, segmenter: true };
  const noDetector = { landmarker: true, detector: false, segmenter: true };
  const noSegmenter = { landmarker: true, detector: true, segmenter: false };
  const segmenterOnly = { landmarker: false, detector: false, segmenter: true };
  const none = { landmarker: false, detector: false, segmenter: false };
  // A face found has its head sampled for the crown; without a face, each tile of the last pass is sampled.
  const tiles = allTiles(1000, 800).length;

  it.each([
    { name: 'all models, face in the whole photo: measured crown', models: all, whole: true, crop: frameFace(workingFace, workingCrown, 0.75, 1000, 800), samples: 1 },
    { name: 'all models, face only in the window: found by the detector', models: all, whole: false, crop: frameFace(windowFace, crownOver(windowFace, workingCrownAbove), 0.75, 1000, 800), samples: 2 },
    { name: 'no detector: the window is searched by landmarks only', models: noDetector, whole: false, crop: null, samples: 1 + tiles },
    { name: 'no segmenter, face in the whole photo: estimated crown', models: noSegmenter, whole: true, crop: frameFace(workingFace, null, 0.75, 1000, 800), samples: 1 },
    {
      name: 'no segmenter, face only in the window: no window search; the tiles find it, the landmarks do not confirm it',
      models: noSegmenter,
      whole: false,
      crop: null,
      // The first tiles find it, so the finer ones are not tried.
      samples: tileGrid(1000, 800).length + 1,
    },
    { name: 'segmenter only: samples drawn, nothing found', models: segmenterOnly, whole: true, crop: null, samples: 1 + tiles },
    { name: 'no models', models: none, whole: true, crop: null, samples: tiles },
  ])('$name', async ({ models, whole, crop, samples }) => {
    const { steps, made } = stepsWith(models, whole);
    const input = new FakeBitmap(1000, 800, 'photo');
    const result = await analyzePhoto(wholePhoto(input), idCard, steps);
    expect(result.faceFound).toBe(crop !== null);
    expectRect(result.crop, crop ?? defaultCrop(0.75, 1000, 800));
    expect(made).toHaveLength(samples);
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
    expect(result.image.picture).toBe(input);
    expect(input.closed).toBe(false);
  });
});

describe('analyzePhoto failures and concurrency', () => {
  it.each([
    ['a model error on the whole photo', 'landmarks on copy'],
    ['a model error on a window sample', 'landmarks on sample 1'],
    ['a segmenter error', 'windows on copy'],
  ])('releases every bitmap it made and passes on %s', async (_name, failingCall) => {
    const { images, made } = fakeImages();
    const { steps, calls } = fakeSteps({ windows: { windows: [{ x: 0, y: 0, width: 100, height: 100 }], topY: 0 } }, images);
    const failing = (call: string) => {
      if (calls[calls.length - 1] === failingCall) throw new Error(`failed at ${call}`);
    };
    const wrapped: AnalysisSteps = {
      ...steps,
      locateFaceByLandmarks: (image) => {
        const face = steps.locateFaceByLandmarks(image);
        failing('landmarks');
        return face;
      },
      findPersonWindows: (image) => {
        const windows = steps.findPersonWindows(image);
        failing('windows');
        return windows;
      },
    };
    const input = new FakeBitmap(2048, 2048, 'photo');
    await expect(analyzePhoto(wholePhoto(input), idCard, wrapped)).rejects.toThrow(/failed at/);
    expect(made.length).toBeGreaterThan(0);
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
    expect(input.closed).toBe(false);
  });

  it('releases the copy when no 2-D context is available for a window sample', async () => {
    const { images, made } = fakeImages({ noContext: true });
    const { steps } = fakeSteps({ windows: { windows: [{ x: 0, y: 0, width: 100, height: 100 }], topY: 0 } }, images);
    await expect(analyzePhoto(wholePhoto(new FakeBitmap(2048, 2048, 'photo')), idCard, steps)).rejects.toThrow('2d canvas unavailable');
    expect(made).toHaveLength(1);
    expect(made[0].closed).toBe(true);
  });

  it('runs the model steps of two analyses in flight one analysis after the other', async () => {
    const log: string[] = [];
    const images: ImageServices = {
      // Both copies become ready in the same turn, and an analysis pauses between model calls, so
      // only taking the models in turns keeps the two apart.
      resize: async (bitmap, width, height) => asBitmap(new FakeBitmap(width, height, fakeOf(bitmap).label)),
      createSurface: fakeImages().images.createSurface,
      pixels: fakeImages().images.pixels,
    };
    const steps: AnalysisSteps = {
      locateFaceByLandmarks: (image) => {
        log.push(`landmarks on ${fakeOf(image).label}`);
        return null;
      },
      locateFaceByDetector: (image) => {
        log.push(`detector on ${fakeOf(image).label}`);
        return null;
      },
      findCrownLine: () => ({ line: null, mask: null }),
      measureFacts: null,
      findPersonWindows: (image) => {
        log.push(`windows on ${fakeOf(image).label}`);
        return { windows: [{ x: 0, y: 0, width: 100, height: 100 }], topY: 0 };
      },
      images,
    };
    await Promise.all([
      analyzePhoto(wholePhoto(new FakeBitmap(2000, 2000, 'first')), idCard, steps),
      analyzePhoto(wholePhoto(new FakeBitmap(2000, 2000, 'second')), idCard, steps),
    ]);
    let sampleNumber = 0;
    const oneAnalysis = (photo: string) => {
      const window = `sample ${++sampleNumber}`;
      const tiles = allTiles(1024, 1024).map(() => `detector on sample ${++sampleNumber}`);
      return [`landmarks on ${photo}`, `windows on ${photo}`, `landmarks on ${window}`, `detector on ${window}`, ...tiles];
    };
    expect(log).toEqual([...oneAnalysis('first'), ...oneAnalysis('second')]);
  });

  it('gives the models up when its own pause throws, releasing its working copy, and lets the next analysis have them', async () => {
    const log: string[] = [];
    const { images, made } = fakeImages();
    const steps: AnalysisSteps = {
      locateFaceByLandmarks: (image) => (log.push(`landmarks on ${fakeOf(image).label}`), null),
      locateFaceByDetector: () => null,
      findCrownLine: () => ({ line: null, mask: null }),
      measureFacts: null,
      findPersonWindows: (image) => (log.push(`windows on ${fakeOf(image).label}`), null),
      images,
    };
    let calls = 0;
    // Lets the turn begin and the first model call run, then gives way.
    const givingWay = async () => {
      calls += 1;
      if (calls > 1) throw new Error('gave way');
    };
    const first = analyzePhoto(wholePhoto(new FakeBitmap(2000, 2000, 'first')), idCard, steps, undefined, givingWay);
    const second = analyzePhoto(wholePhoto(new FakeBitmap(800, 800, 'second')), idCard, steps);
    await expect(first).rejects.toThrow('gave way');
    await second;
    // The first one's working copy ('copy') saw its first model call only; the second ran whole.
    expect(log.filter((line) => line.endsWith('copy'))).toEqual(['landmarks on copy']);
    expect(log).toContain('windows on second');
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
  });

  it('wakes the landmarker a pause before its call on the whole copy', async () => {
    const { images } = fakeImages();
    const { steps, calls } = fakeSteps({}, images);
    const log: string[] = [];
    const waking: AnalysisSteps = {
      ...steps,
      wakeLandmarker: () => log.push('wake'),
      locateFaceByLandmarks: (image) => (log.push(`landmarks on ${fakeOf(image).label}`), steps.locateFaceByLandmarks(image)),
    };
    await analyzePhoto(wholePhoto(new FakeBitmap(800, 600, 'photo')), idCard, waking, undefined, async () => {
      log.push('pause');
    });
    // The turn's own pause, then the wake and a pause of its own before the landmarks.
    expect(log.slice(0, 4)).toEqual(['pause', 'wake', 'pause', 'landmarks on photo']);
    expect(calls[0]).toBe('landmarks on photo');
  });

  it('pauses between the head\'s sample, the segmenter and the facts, each of which is long enough to hold the page up', async () => {
    const { images } = fakeImages();
    const { steps, calls } = fakeSteps({ landmarks: { copy: { ...workingFace, mesh: meshOf([[482, 300], [542, 300], [512, 380]]) } }, crownAbove: workingCrownAbove }, images);
    const log: string[] = [];
    const logged: AnalysisSteps = {
      ...steps,
      images: { ...images, createSurface: (width, height) => (log.push('sample'), images.createSurface(width, height)) },
      findCrownLine: (image, face, pause) => (log.push('crown'), steps.findCrownLine(image, face, pause)),
      measureFacts: (input) => (log.push('facts'), steps.measureFacts?.(input) ?? null),
    };
    await analyzePhoto(wholePhoto(new FakeBitmap(2048, 1536, 'photo')), idCard, logged, undefined, async () => {
      log.push('pause');
    });
    expect(log.slice(log.indexOf('sample'))).toEqual(['sample', 'pause', 'crown', 'pause', 'facts']);
    expect(calls).toEqual(['landmarks on copy', 'crown on sample 1']);
  });

  it('warms every model up once on a blank picture before an analysis asked for meanwhile', async () => {
    const { images, made } = fakeImages();
    const { steps, calls } = fakeSteps({}, images);
    const warmedUp = warmUpModels(steps);
    const analysed = analyzePhoto(wholePhoto(new FakeBitmap(800, 600, 'photo')), idCard, steps);
    await Promise.all([warmedUp, analysed]);
    const blank = 'sample 0';
    const tiles = allTiles(800, 600).map((_, index) => `detector on sample ${index + 1}`);
    expect(calls).toEqual([`landmarks on ${blank}`, `detector on ${blank}`, `crown on ${blank}`, 'landmarks on photo', 'windows on photo', ...tiles]);
    expect(made).toHaveLength(1 + tiles.length);
    expect([made[0].width, made[0].height, made[0].closed]).toEqual([1024, 768, true]);
  });
});

describe('warmUpModels', () => {
  it.each([
    { name: 'draws the face it is given into the warm-up picture and lets it go', face: true, fails: false, draws: 1 },
    { name: 'warms up on a blank picture when the face cannot be had', face: false, fails: true, draws: 0 },
  ])('$name', async ({ face, fails, draws }) => {
    const { images, made, drawn } = fakeImages();
    const { steps, calls } = fakeSteps({}, images);
    const portrait = new FakeBitmap(160, 160, 'face');
    await warmUpModels(steps, async () => {
      if (fails) throw new Error('no face file');
      return face ? asBitmap(portrait) : null;
    });
    expect(drawn).toHaveLength(draws);
    if (face) expect(drawn[0]).toEqual({ x: 0, y: 0, width: 160, height: 160 });
    expect(portrait.closed).toBe(face);
    expect(calls).toEqual([`landmarks on sample ${draws}`, `detector on sample ${draws}`, `crown on sample ${draws}`]);
    expect(made.every((bitmap) => bitmap.closed)).toBe(true);
  });
});

describe('crownWindow', () => {
  const face: FaceGeometry = { centerX: 500, eyeLineY: 400, chinY: 480, faceTopY: 350, width: 60 };
  it.each([
    { name: 'a face in the middle: a span above its top to half a span below the chin, two eye distances each side', face, rect: { x: 380, y: 220, width: 240, height: 325 } },
    { name: 'a face near the top left: cut at the picture', face: { ...face, centerX: 50, eyeLineY: 100, chinY: 180, faceTopY: 50 }, rect: { x: 0, y: 0, width: 170, height: 245 } },
    { name: 'a face near the bottom right: cut at the picture', face: { ...face, centerX: 980, chinY: 590 }, rect: { x: 860, y: 110, width: 140, height: 490 } },
  ])('$name', ({ face: given, rect }) => {
    expectRect(crownWindow(given, { width: 1000, height: 600 }), rect);
  });
});
