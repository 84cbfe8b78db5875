import { describe, expect, it } from 'vitest';
import type { CropRect } from '../crop/cropRect';
import { expectRect } from '../crop/expectRect';
import {
  backingStoreSize,
  containsPoint,
  fitImage,
  hitCorner,
  moveCrop,
  resizeFromAnchor,
  toImagePoint,
  zoomCrop,
} from './cropGeometry';

const rect = (x: number, y: number, width: number, height: number): CropRect => ({ x, y, width, height });

describe('fitting the photo to the stage', () => {
  it.each([
    ['a wide photo in a tall stage, margins above and below', 400, 600, 800, 600, { scale: 0.5, offsetX: 0, offsetY: 150 }],
    ['a tall photo in a wide stage, margins left and right', 1000, 400, 600, 800, { scale: 0.5, offsetX: 350, offsetY: 0 }],
    ['a small photo, enlarged', 400, 400, 100, 50, { scale: 4, offsetX: 0, offsetY: 100 }],
    ['a stage of no width', 0, 600, 800, 600, { scale: 0, offsetX: 0, offsetY: 300 }],
    ['a stage of no size at all', 0, 0, 800, 600, { scale: 0, offsetX: 0, offsetY: 0 }],
  ])('%s', (_case, stageWidth, stageHeight, imageWidth, imageHeight, expected) => {
    expect(fitImage(stageWidth, stageHeight, imageWidth, imageHeight)).toEqual(expected);
  });

  it('keeps a margin free on every side, so handles at the photo edge show whole', () => {
    expect(fitImage(416, 616, 800, 600, 8)).toEqual({ scale: 0.5, offsetX: 8, offsetY: 158 });
    expect(fitImage(10, 10, 800, 600, 8)).toEqual({ scale: 0, offsetX: 5, offsetY: 5 });
  });

  it('maps stage positions into image pixels, beyond the photo too', () => {
    const fit = { scale: 0.5, offsetX: 0, offsetY: 150 };
    expect(toImagePoint(100, 200, fit)).toEqual({ x: 200, y: 100 });
    expect(toImagePoint(-10, 0, fit)).toEqual({ x: -20, y: -300 });
  });
});

describe('hit tests', () => {
  const crop = rect(100, 100, 300, 400);

  it.each([
    ['top-left gives the bottom-right anchor', 105, 110, 1, { anchorX: 400, anchorY: 500 }],
    ['bottom-left gives the top-right anchor', 100, 486, 1, { anchorX: 400, anchorY: 100 }],
    ['top-right gives the bottom-left anchor', 410, 100, 1, { anchorX: 100, anchorY: 500 }],
    ['bottom-right at exactly the reach', 400, 514, 1, { anchorX: 100, anchorY: 100 }],
    ['a point in the margin beside the photo', 90, 95, 1, { anchorX: 400, anchorY: 500 }],
    ['a reach of 14 screen pixels on a photo shown at half size', 100, 125, 0.5, { anchorX: 400, anchorY: 500 }],
    ['just beyond the reach', 400, 515, 1, null],
    ['the same point at full size', 100, 125, 1, null],
    ['the middle of the crop', 250, 300, 1, null],
  ])('%s', (_case, x, y, scale, expected) => {
    expect(hitCorner({ x, y }, crop, scale)).toEqual(expected);
  });

  it.each([
    ['top-left before all others', 3, 4, { anchorX: 15, anchorY: 20 }],
    ['bottom-left before top-right', 10, 12, { anchorX: 15, anchorY: 0 }],
    ['top-right before bottom-right', 12, 10, { anchorX: 0, anchorY: 20 }],
  ])('on a crop small on screen, %s', (_case, x, y, expected) => {
    expect(hitCorner({ x, y }, rect(0, 0, 15, 20), 1)).toEqual(expected);
  });

  it.each([
    [100, 100, true],
    [400, 500, true],
    [250, 300, true],
    [99.9, 200, false],
    [250, 500.1, false],
  ])('counts (%s, %s) inside the crop: %s', (x, y, expected) => {
    expect(containsPoint({ x, y }, crop)).toBe(expected);
  });
});

describe('moving the crop', () => {
  const crop = rect(100, 100, 300, 400);

  it.each([
    ['follows the pointer with its grab offset', 250, 350, rect(200, 300, 300, 400)],
    ['stops at the photo edge while the pointer goes on', 900, 350, rect(300, 300, 300, 400)],
    ['stops at the top-left corner', -500, -500, rect(0, 0, 300, 400)],
  ])('%s', (_case, x, y, expected) => {
    expect(moveCrop(crop, { x, y }, 50, 50, 600, 800)).toEqual(expected);
  });
});

describe('resizing from an anchor on a 600 × 800 photo at aspect 0.75', () => {
  it.each([
    ['spans to the pointer on the longer axis', 100, 100, 400, 600, rect(100, 100, 375, 500)],
    ['flips to the other side when the pointer crosses the anchor', 300, 400, 200, 300, rect(200, 400 - 400 / 3, 100, 400 / 3)],
    ['stops at the minimum height near the anchor', 300, 400, 305, 405, rect(300, 400, 60, 80)],
    ['takes the room left below the anchor when less than the minimum', 300, 770, 310, 780, rect(300, 770, 22.5, 30)],
    ['has no size with the anchor on the edge and the pointer beyond', 300, 800, 310, 850, rect(300, 800, 0, 0)],
    ['stops at the room across divided by the aspect', 500, 100, 2000, 2000, rect(500, 100, 100, 400 / 3)],
  ])('%s', (_case, anchorX, anchorY, x, y, expected) => {
    expectRect(resizeFromAnchor({ x, y }, { anchorX, anchorY }, 0.75, 600, 800), expected);
  });
});

describe('zooming with the wheel on a 600 × 800 photo at aspect 0.75', () => {
  const crop = rect(150, 200, 300, 400);

  it.each([
    ['a wheel towards the user enlarges by the step', crop, 120, rect(142.5, 190, 315, 420)],
    ['a tiny delta gives the same step', crop, 3, rect(142.5, 190, 315, 420)],
    ['a sideways-only wheel enlarges', crop, 0, rect(142.5, 190, 315, 420)],
    ['a wheel away from the user shrinks by the step', crop, -500, rect(300 - 400 / 1.05 * 0.375, 400 - 200 / 1.05, 300 / 1.05, 400 / 1.05)],
    ['enlarging stops at the largest crop that fits', rect(3.75, 5, 592.5, 790), 1, rect(0, 0, 600, 800)],
    ['shrinking stops at 80 pixels high', rect(100, 100, 61.5, 82), -1, rect(100.75, 101, 60, 80)],
    ['a step that would cross an edge is shifted back inside', rect(0, 0, 300, 400), 1, rect(0, 0, 315, 420)],
  ])('%s', (_case, start, deltaY, expected) => {
    expectRect(zoomCrop(start, deltaY, 0.75, 600, 800), expected);
  });

  it.each([1, -1])('on a photo whose largest crop is under 80 high, a wheel of %s gives that crop', (deltaY) => {
    expectRect(zoomCrop(rect(11.25, 0, 37.5, 50), deltaY, 0.75, 60, 50), rect(11.25, 0, 37.5, 50));
  });
});

describe('backing store size', () => {
  it.each([
    [801, 600, 1.5, { width: 1202, height: 900 }],
    [3, 3, 1.5, { width: 5, height: 5 }],
    [400, 300, 1, { width: 400, height: 300 }],
    [0, 600, 2, { width: 0, height: 1200 }],
  ])('a %s × %s stage at ratio %s', (stageWidth, stageHeight, ratio, expected) => {
    expect(backingStoreSize(stageWidth, stageHeight, ratio)).toEqual(expected);
  });
});
