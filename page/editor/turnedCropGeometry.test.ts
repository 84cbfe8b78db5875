import { describe, expect, it } from 'vitest';
import type { CropRect } from '../crop/cropRect';
import { cropCorners, fitsInPhoto, toCropFrame } from '../crop/turnedCrop';
import { containsPoint, hitCorner, moveCrop, resizeFromAnchor, zoomCrop } from './cropGeometry';

// A 300 × 400 crop turned 30° clockwise about (300, 400) in a 600 × 800 photo.
const crop: CropRect = { x: 150, y: 200, width: 300, height: 400, angle: 30 };
const turn = (Math.PI / 180) * 30;
/** A point given along the crop's own edges from its centre, in the photo. */
const along = (u: number, v: number) => ({ x: 300 + u * Math.cos(turn) - v * Math.sin(turn), y: 400 + u * Math.sin(turn) + v * Math.cos(turn) });

describe('a turned crop in the editor', () => {
  it.each([
    ['just inside its turned top-left corner', along(-145, -195), true],
    ['in the upright rectangle but outside the turned one', { x: 155, y: 205 }, false],
    ['beyond its right edge along its own axis', along(155, 0), false],
  ])('holds a point %s: %s', (_name, point, inside) => {
    expect(containsPoint(point, crop)).toBe(inside);
  });

  it('grabs the turned corners, and anchors the opposite one', () => {
    const [topLeft, , , bottomRight] = cropCorners(crop);
    const anchor = hitCorner({ x: topLeft.x + 2, y: topLeft.y - 2 }, crop, 1);
    expect(anchor?.anchorX).toBeCloseTo(bottomRight.x, 9);
    expect(anchor?.anchorY).toBeCloseTo(bottomRight.y, 9);
    // The upright rectangle's corner is no handle of the turned crop.
    expect(hitCorner({ x: 150, y: 200 }, crop, 1)).toBeNull();
  });

  it('resizes along its own edges from the anchor, keeping the turn and the aspect', () => {
    const [topLeft, , , bottomRight] = cropCorners(crop);
    const anchor = { anchorX: bottomRight.x, anchorY: bottomRight.y };
    // The pointer dragged a quarter of the way from the top-left towards the anchor, along the diagonal.
    const pointer = { x: topLeft.x + (bottomRight.x - topLeft.x) / 4, y: topLeft.y + (bottomRight.y - topLeft.y) / 4 };
    const resized = resizeFromAnchor(pointer, anchor, 0.75, 600, 800, crop);
    expect(resized.angle).toBe(30);
    expect(resized.height).toBeCloseTo(300, 6);
    expect(resized.width).toBeCloseTo(225, 6);
    const [newTopLeft, , , newBottomRight] = cropCorners(resized);
    expect(newBottomRight.x).toBeCloseTo(bottomRight.x, 6);
    expect(newBottomRight.y).toBeCloseTo(bottomRight.y, 6);
    expect(newTopLeft.x).toBeCloseTo(pointer.x, 6);
    expect(newTopLeft.y).toBeCloseTo(pointer.y, 6);
  });

  it('stops a resize, a move and a zoom where the turned crop would reach past the photo', () => {
    const [, , , bottomRight] = cropCorners(crop);
    const grown = resizeFromAnchor({ x: -500, y: -500 }, { anchorX: bottomRight.x, anchorY: bottomRight.y }, 0.75, 600, 800, crop);
    expect(fitsInPhoto(grown, 600, 800)).toBe(true);
    expect(grown.height).toBeGreaterThan(crop.height);
    const moved = moveCrop(crop, { x: 2000, y: 300 }, 0, 0, 600, 800);
    expect(fitsInPhoto(moved, 600, 800)).toBe(true);
    expect(moved.x).toBeGreaterThan(crop.x);
    // It slid along the right edge: one corner touches it.
    expect(Math.max(...cropCorners(moved).map((corner) => corner.x))).toBeCloseTo(600, 2);
    let zoomed = crop;
    for (let step = 0; step < 40; step++) zoomed = zoomCrop(zoomed, 1, 0.75, 600, 800);
    expect(fitsInPhoto(zoomed, 600, 800)).toBe(true);
    expect(zoomed.angle).toBe(30);
    expect(toCropFrame({ x: 300, y: 400 }, zoomed).u).toBeCloseTo(zoomed.width / 2, 6);
  });
});
