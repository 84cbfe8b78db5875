import { describe, expect, it } from 'vitest';
import {
  backgroundLabel,
  crownLineInMask,
  largestPersonComponent,
  personWindowsInMask,
  roundHalfUp,
} from './segmentation';
import type { CropRect, FaceGeometry } from './types';

/** An inclusive rectangle of mask pixels: [left, top, right, bottom]. */
type Block = [number, number, number, number];

/** A mask of `background` with each block painted `person`. */
function paintMask(width: number, height: number, person: number, background: number, blocks: Block[]): Uint8Array {
  const labels = new Uint8Array(width * height).fill(background);
  for (const [left, top, right, bottom] of blocks) {
    for (let y = top; y <= bottom; y++) for (let x = left; x <= right; x++) labels[y * width + x] = person;
  }
  return labels;
}

function expectWindow(actual: CropRect, expected: CropRect): void {
  expect(actual.x).toBeCloseTo(expected.x, 9);
  expect(actual.y).toBeCloseTo(expected.y, 9);
  expect(actual.width).toBeCloseTo(expected.width, 9);
  expect(actual.height).toBeCloseTo(expected.height, 9);
}

const tall: Block = [80, 40, 119, 199];
const wide: Block = [20, 100, 179, 129];

describe('roundHalfUp', () => {
  it.each([
    [2.5, 3],
    [-2.5, -2],
    [2.4999, 2],
    [-0.5, 0],
    [4.5, 5],
    [7, 7],
  ])('rounds %d to %d', (value, expected) => {
    expect(roundHalfUp(value)).toBe(expected);
  });
});

describe('backgroundLabel', () => {
  it.each([
    ['one low corner', 3, 3, [0, 255, 255, 255], 255],
    ['two low corners on top', 3, 3, [0, 0, 255, 255], 0],
    ['two low corners on the left', 3, 3, [0, 255, 0, 255], 0],
    ['three low corners', 3, 3, [255, 0, 0, 0], 0],
    ['one high corner at the bottom right', 3, 3, [0, 0, 0, 255], 0],
    ['one low corner at the bottom left of a wide mask', 5, 2, [255, 255, 0, 255], 255],
    ['two low corners at the bottom of a tall mask', 2, 5, [255, 255, 0, 0], 0],
  ])('takes the second lowest label with %s', (_name, width, height, [topLeft, topRight, bottomLeft, bottomRight], expected) => {
    const labels = new Uint8Array(width * height).fill(7);
    labels[0] = topLeft;
    labels[width - 1] = topRight;
    labels[(height - 1) * width] = bottomLeft;
    labels[width * height - 1] = bottomRight;
    expect(backgroundLabel(labels, width, height)).toBe(expected);
  });
});

const conventions = [
  { name: 'person 255 on background 0', person: 255, background: 0 },
  { name: 'person 0 on background 255', person: 0, background: 255 },
];

describe.each(conventions)('segmentation readers with $name', ({ person, background }) => {
  const mask = (blocks: Block[], width = 200, height = 200) => paintMask(width, height, person, background, blocks);

  describe('largestPersonComponent', () => {
    it('bounds the region and answers membership only inside it', () => {
      const region = largestPersonComponent(mask([tall]), 200, 200, background);
      expect(region).not.toBeNull();
      const { minX, maxX, minY, maxY } = region!;
      expect({ minX, maxX, minY, maxY }).toEqual({ minX: 80, maxX: 119, minY: 40, maxY: 199 });
      expect(region!.person(80, 40)).toBe(true);
      expect(region!.person(119, 199)).toBe(true);
      expect(region!.person(79, 40)).toBe(false);
      expect(region!.person(100, 39)).toBe(false);
      expect(region!.person(100, 200)).toBe(false);
      expect(region!.person(-1, 50)).toBe(false);
    });

    it.each([
      // Two regions of 800 pixels: the one whose first pixel comes first in row order.
      ['equal regions, the first in row order', [[100, 10, 139, 29], [10, 50, 49, 69]] as Block[], { minX: 100, minY: 10 }],
      ['a larger region found later', [[100, 10, 139, 29], [10, 50, 49, 70]] as Block[], { minX: 10, minY: 50 }],
      ['exactly 2 % of the mask', [[10, 10, 49, 29]] as Block[], { minX: 10, minY: 10 }],
      ['two halves joined along an edge', [[10, 10, 29, 29], [30, 10, 49, 29]] as Block[], { minX: 10, minY: 10 }],
    ])('accepts %s', (_name, blocks, expected) => {
      const region = largestPersonComponent(mask(blocks), 200, 200, background);
      expect(region).toMatchObject(expected);
    });

    it.each([
      ['a region of 780 pixels, below 2 %', [[10, 10, 48, 29]] as Block[]],
      ['two 400-pixel squares touching only at a corner', [[10, 10, 29, 29], [30, 30, 49, 49]] as Block[]],
      ['an all-background mask', [] as Block[]],
    ])('finds no person in %s', (_name, blocks) => {
      expect(largestPersonComponent(mask(blocks), 200, 200, background)).toBeNull();
    });
  });

  describe('personWindowsInMask', () => {
    it('puts one window on top of a tall region', () => {
      const found = personWindowsInMask(mask([tall]), 200, 200, 400, 400);
      expect(found).not.toBeNull();
      expect(found!.windows).toHaveLength(1);
      expectWindow(found!.windows[0], { x: 97.6, y: 80, width: 202.8, height: 202.8 });
      expect(found!.topY).toBe(80);
    });

    it('puts windows on the left and then the right end of a wide region', () => {
      const found = personWindowsInMask(mask([wide]), 200, 200, 400, 400);
      expect(found!.windows).toHaveLength(2);
      expectWindow(found!.windows[0], { x: 40, y: 153.6, width: 150.8, height: 150.8 });
      expectWindow(found!.windows[1], { x: 207.2, y: 153.6, width: 150.8, height: 150.8 });
      expect(found!.topY).toBe(200);
    });

    it('caps the side at the shorter mask side, so the window covers a square image', () => {
      const found = personWindowsInMask(mask([[1, 1, 198, 198]]), 200, 200, 400, 400);
      expect(found!.windows).toEqual([{ x: 0, y: 0, width: 400, height: 400 }]);
      expect(found!.topY).toBe(2);
    });

    it('scales by the larger factor and keeps the window inside an image of another shape', () => {
      const found = personWindowsInMask(mask([tall]), 200, 200, 400, 300);
      expectWindow(found!.windows[0], { x: 97.6, y: 90.7 * 1.5 - 101.4, width: 202.8, height: 202.8 });
      expect(found!.topY).toBe(60);
    });

    it('takes the background from the corners when the person reaches one of them', () => {
      // The person fills the top-left corner; the three other corners still name the background.
      const found = personWindowsInMask(mask([[0, 0, 39, 99]]), 200, 200, 400, 400);
      expect(found!.topY).toBe(0);
      expect(found!.windows).toHaveLength(1);
      expectWindow(found!.windows[0], { x: 0, y: 0, width: 202.8, height: 202.8 });
    });

    it('gives none without a large enough region', () => {
      expect(personWindowsInMask(mask([[10, 10, 20, 20]]), 200, 200, 400, 400)).toBeNull();
    });
  });

  describe('crownLineInMask', () => {
    const face: FaceGeometry = { centerX: 200, eyeLineY: 160, chinY: 220, faceTopY: 120, width: 40 };
    const tufts: Block[] = [
      [90, 36, 94, 39],
      [110, 36, 114, 39],
    ];

    it.each([
      ['the top of the head', [tall], 80],
      ['the top of the head, passing over 5-pixel tufts', [tall, ...tufts], 80],
      ['a run of exactly the minimum length', [tall, [100, 30, 105, 39]], 60],
      ['the top of the head, passing over runs broken by one pixel', [tall, [80, 20, 84, 20], [86, 20, 90, 20]], 80],
      ['the top of the head, not joining runs across a row end', [tall, [118, 10, 120, 10], [80, 11, 82, 11]], 80],
      ['the top of the head under a shape above it that does not touch it', [tall, [60, 10, 140, 25]], 80],
      ['the top of the head under hair of someone behind it, past a one-row gap', [tall, [70, 0, 130, 38]], 80],
      ['the top of hair reached through a diagonal step', [tall, [120, 30, 130, 39], [100, 20, 121, 29]], 40],
    ])('finds %s', (_name, blocks, expected) => {
      expect(crownLineInMask(mask(blocks as Block[]), 200, 200, 400, 400, face)).toBe(expected);
    });

    it('ignores person pixels outside the band', () => {
      const labels = mask([tall, [60, 10, 78, 10], [122, 12, 140, 12]]);
      expect(crownLineInMask(labels, 200, 200, 400, 400, face)).toBe(80);
    });

    it('looks for a run of background when the face sits on background', () => {
      // The background in the band ends under a person block at the mask's top, at row 10.
      const offPerson = { ...face, centerX: 20, faceTopY: 40 };
      expect(crownLineInMask(mask([tall, [0, 0, 40, 9]]), 200, 200, 400, 400, offPerson)).toBe(20);
    });

    // A face near the photo's top, its top 30 image pixels down: a crown at the top is within reach.
    const nearTop: FaceGeometry = { centerX: 200, eyeLineY: 60, chinY: 120, faceTopY: 30, width: 40 };
    it.each([
      ['a head reaching the mask\'s top row, cut by the photo\'s edge', [[80, 0, 119, 199]], null],
      ['a head ending one row below the top', [[80, 1, 119, 199]], 2],
    ])('refuses a trace stopped by the top edge: %s', (_name, blocks, expected) => {
      expect(crownLineInMask(mask(blocks as Block[]), 200, 200, 400, 400, nearTop)).toBe(expected);
    });

    it('answers in image pixels for a mask smaller than the image on one axis', () => {
      // Mask 200 × 100 of a 400 × 400 image: the crown row 20 lies at 80 image pixels.
      const labels = mask([[80, 20, 119, 99]], 200, 100);
      expect(crownLineInMask(labels, 200, 100, 400, 400, face)).toBe(80);
    });

    it.each([
      ['an eye line above the first mask row', { ...face, eyeLineY: -10 }],
      ['a band wholly right of the mask', { ...face, centerX: 460 }],
      ['a band wholly left of the mask', { ...face, centerX: -60 }],
      ['a sample point below the mask', { ...face, chinY: 900 }],
      ['no qualifying row above the eye line', { ...face, eyeLineY: 60, chinY: 200 }],
    ])('gives none for %s', (_name, faceIn) => {
      expect(crownLineInMask(mask([tall]), 200, 200, 400, 400, faceIn)).toBeNull();
    });

    it.each([
      // The face's top is at 120 and its chin at 220: a crown may lie up to 90 image pixels above.
      ['the whole band person up to the top (a photo pasted on a canvas, a crowd)', [[0, 0, 199, 199]], null],
      ['someone behind whose hair touches the head', [tall, [70, 0, 130, 40]], null],
      ['a crown just within reach', [[80, 15, 119, 199]], 30],
    ])('refuses a crown farther above the face than a head reaches: %s', (_name, blocks, expected) => {
      expect(crownLineInMask(mask(blocks as Block[]), 200, 200, 400, 400, face)).toBe(expected);
    });

    // A head turned 20° clockwise on a 200 × 200 mask read as a 200 × 200 image: a band 60 wide
    // along its midline from the eyes at (100, 120) up to 60 pixels above them, and the face and
    // neck below. Its crown on the midline is at y = 120 − 60 cos 20° ≈ 63.6; its upper corner,
    // which a trace straight up meets first, lies about 10 pixels higher.
    const turned = (() => {
      const labels = new Uint8Array(200 * 200).fill(background);
      const turn = (20 * Math.PI) / 180;
      for (let y = 0; y < 200; y++) {
        for (let x = 0; x < 200; x++) {
          const along = (x - 100) * Math.sin(turn) - (y - 120) * Math.cos(turn);
          const across = (x - 100) * Math.cos(turn) + (y - 120) * Math.sin(turn);
          if (Math.abs(across) <= 30 && along <= 60) labels[y * 200 + x] = person;
        }
      }
      return labels;
    })();
    const turnedFace: FaceGeometry = { centerX: 100, eyeLineY: 120, chinY: 170, faceTopY: 100, width: 30 };
    const midlineCrown = 120 - 60 * Math.cos((20 * Math.PI) / 180);

    it.each([
      ['follows a head turned 20° along its midline', 20, midlineCrown - 1.5, midlineCrown + 1.5],
      // Read 10° off, the top run sits on the tilted row's high side, at the head's upper corner.
      ['follows a head turned 10° part of the way, read where its top run stands', 10, midlineCrown - 8, midlineCrown - 4],
      ['reads an upright face straight up, to the highest reach', 0, 50, midlineCrown - 6],
      ['reads a face of unknown roll as upright', undefined, 50, midlineCrown - 6],
    ])('%s', (_name, rollDegrees, low, high) => {
      const crown = crownLineInMask(turned, 200, 200, 200, 200, { ...turnedFace, rollDegrees });
      expect(crown).not.toBeNull();
      expect(crown!).toBeGreaterThanOrEqual(low);
      expect(crown!).toBeLessThanOrEqual(high);
    });

    // A head rolled 9° on a 400 × 400 image (mask 200 × 200): its skull's flat top at mask row 60,
    // and a mass of hair on one side of the midline up to row 45, which read level lies at 90
    // image pixels. Read at the midline, the tilted crown row on the hair's high side put it 6
    // pixels lower.
    const rolledFace: FaceGeometry = { centerX: 200, eyeLineY: 240, chinY: 340, faceTopY: 200, width: 60 };
    const skull: Block = [70, 60, 130, 199];
    it.each([
      ['hair on the right of a head leaning left', -9, [100, 45, 135, 60], 89, 91.5],
      ['hair on the left of a head leaning right', 9, [65, 45, 100, 60], 89, 91.5],
      ['hair on the low side, left at the midline reading', -9, [65, 45, 100, 60], 85.5, 86.5],
      ['a level head, whose row is the hair top', 0, [100, 45, 135, 60], 90, 90],
    ])('reads a rolled head\'s crown where its top run stands: %s', (_name, rollDegrees, hair, low, high) => {
      const crown = crownLineInMask(mask([skull, hair as Block]), 200, 200, 400, 400, { ...rolledFace, rollDegrees });
      expect(crown).not.toBeNull();
      expect(crown!).toBeGreaterThanOrEqual(low);
      expect(crown!).toBeLessThanOrEqual(high);
    });

    // A round head (radius 32 mask pixels, centre at row 100, its top at row 68) whose mask ends
    // flat at row 78, on a neck, in a 200 × 200 mask read as a 400 × 400 image.
    const roundHead = (blocks: Block[]) => {
      const labels = mask([[85, 100, 115, 199], ...blocks]);
      for (let y = 78; y <= 132; y++) {
        for (let x = 68; x <= 132; x++) if ((x - 100) ** 2 + (y - 100) ** 2 <= 32 * 32) labels[y * 200 + x] = person;
      }
      return labels;
    };
    const headFace: FaceGeometry = { centerX: 200, eyeLineY: 240, chinY: 300, faceTopY: 200, width: 60 };
    it.each([
      ['stays at a flat top with nothing above it', [], 156, 156],
      ['rises to a tuft, too narrow to be the crown, inside the dome', [[96, 72, 103, 77]], 144, 144],
      // The dome's top lies at row 68, image 136; the crown stops a little below it.
      ['holds a strand above the head to the dome\'s top', [[99, 40, 100, 77]], 137, 143],
    ])('reads the top of a round head: %s', (_name, blocks, low, high) => {
      const crown = crownLineInMask(roundHead(blocks as Block[]), 200, 200, 400, 400, headFace);
      expect(crown).not.toBeNull();
      expect(crown!).toBeGreaterThanOrEqual(low);
      expect(crown!).toBeLessThanOrEqual(high);
    });
  });
});
