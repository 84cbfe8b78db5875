import { describe, expect, it } from 'vitest';
import type { CropRect } from '../crop/cropRect';
import { zoomCrop } from './cropGeometry';
import { applyCropKey, cropKeyAction, type KeyPress } from './cropKeys';

const press = (key: string, modifiers: Partial<KeyPress> = {}): KeyPress => ({
  key,
  shiftKey: false,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  ...modifiers,
});

describe('cropKeyAction', () => {
  it.each([
    ['Shift+Right', press('ArrowRight', { shiftKey: true }), { kind: 'move', dx: 1, dy: 0, by: 'share' }],
    ['Shift+Up', press('ArrowUp', { shiftKey: true }), { kind: 'move', dx: 0, dy: -1, by: 'share' }],
    ['Alt+Shift+Left', press('ArrowLeft', { shiftKey: true, altKey: true }), { kind: 'move', dx: -1, dy: 0, by: 'pixel' }],
    ['Alt+Shift+Down', press('ArrowDown', { shiftKey: true, altKey: true }), { kind: 'move', dx: 0, dy: 1, by: 'pixel' }],
    ['+ (typed with Shift)', press('+', { shiftKey: true }), { kind: 'zoom', deltaY: -1 }],
    ['= (the + key unshifted)', press('='), { kind: 'zoom', deltaY: -1 }],
    ['−', press('-'), { kind: 'zoom', deltaY: 1 }],
    ['r', press('r'), { kind: 'reset' }],
    ['R', press('R', { shiftKey: true }), { kind: 'reset' }],
    ['[', press('['), { kind: 'turn', degrees: -0.5 }],
    [']', press(']'), { kind: 'turn', degrees: 0.5 }],
    ['Shift+[ (typed as {)', press('{', { shiftKey: true }), { kind: 'turn', degrees: -0.1 }],
    ['Shift+] (typed as })', press('}', { shiftKey: true }), { kind: 'turn', degrees: 0.1 }],
    ['Shift+] on a layout that keeps ]', press(']', { shiftKey: true }), { kind: 'turn', degrees: 0.1 }],
  ])('%s', (_name, key, expected) => {
    expect(cropKeyAction(key)).toEqual(expected);
  });

  it.each([
    ['a plain arrow, which moves through the batch', press('ArrowRight')],
    ['Alt+arrow without Shift', press('ArrowLeft', { altKey: true })],
    ['Ctrl+Shift+arrow', press('ArrowRight', { shiftKey: true, ctrlKey: true })],
    ['Ctrl+− (zoom of the page)', press('-', { ctrlKey: true })],
    ['Ctrl+R', press('r', { ctrlKey: true })],
    ['Ctrl+]', press(']', { ctrlKey: true })],
    ['Alt+[', press('[', { altKey: true })],
    ['Alt+R', press('r', { altKey: true })],
    ['S, which skips', press('s')],
    ['Enter, which saves', press('Enter')],
  ])('leaves %s alone', (_name, key) => {
    expect(cropKeyAction(key)).toBeNull();
  });
});

describe('applyCropKey', () => {
  const crop: CropRect = { x: 1000, y: 500, width: 900, height: 1200 };
  const proposed: CropRect = { x: 1200, y: 400, width: 1200, height: 1600 };
  const apply = (action: Parameters<typeof applyCropKey>[0], from = crop) => applyCropKey(action, from, proposed, 0.75, 4000, 3000);

  it.each([
    ['right by 1 % of the height', { kind: 'move', dx: 1, dy: 0, by: 'share' } as const, { ...crop, x: 1012 }],
    ['up by 1 % of the height', { kind: 'move', dx: 0, dy: -1, by: 'share' } as const, { ...crop, y: 488 }],
    ['left by one pixel', { kind: 'move', dx: -1, dy: 0, by: 'pixel' } as const, { ...crop, x: 999 }],
    ['down by one pixel', { kind: 'move', dx: 0, dy: 1, by: 'pixel' } as const, { ...crop, y: 501 }],
  ])('moves %s', (_name, action, expected) => {
    expect(apply(action)).toEqual(expected);
  });

  it('stops a move at the edge of the photo', () => {
    const atEdge = { ...crop, x: 3095 };
    expect(apply({ kind: 'move', dx: 1, dy: 0, by: 'share' }, atEdge)).toEqual({ ...crop, x: 3100 });
    expect(apply({ kind: 'move', dx: 0, dy: -1, by: 'share' }, { ...crop, y: 3 })).toEqual({ ...crop, y: 0 });
  });

  it('zooms as one wheel step does, in and out', () => {
    expect(apply({ kind: 'zoom', deltaY: -1 })).toEqual(zoomCrop(crop, -1, 0.75, 4000, 3000));
    expect(apply({ kind: 'zoom', deltaY: -1 }).height).toBeLessThan(crop.height);
    expect(apply({ kind: 'zoom', deltaY: 1 }).height).toBeGreaterThan(crop.height);
  });

  it('resets to the proposed crop, as a copy', () => {
    const reset = apply({ kind: 'reset' });
    expect(reset).toEqual(proposed);
    expect(reset).not.toBe(proposed);
  });
});

describe('turning the crop by keys on a 600 × 800 photo', () => {
  const crop: CropRect = { x: 150, y: 200, width: 300, height: 400 };
  const turn = (from: CropRect, degrees: number) => applyCropKey({ kind: 'turn', degrees }, from, crop, 0.75, 600, 800);

  it('turns about the centre by the step, and back to exactly upright', () => {
    const turned = turn(crop, 0.5);
    expect(turned).toEqual({ ...crop, angle: 0.5 });
    let back = turn(turned, -0.1);
    for (let press = 0; press < 4; press++) back = turn(back, -0.1);
    expect(back).toEqual(crop);
    expect('angle' in back).toBe(false);
  });

  it('makes a crop that would reach past the photo smaller about its centre, and stops at 45°', () => {
    const whole: CropRect = { x: 0, y: 0, width: 600, height: 800 };
    const turned = turn(whole, -2);
    expect(turned.angle).toBe(-2);
    expect(turned.height).toBeLessThan(800);
    expect(turned.x + turned.width / 2).toBeCloseTo(300, 9);
    expect(turned.y + turned.height / 2).toBeCloseTo(400, 9);
    expect(turned.width / turned.height).toBeCloseTo(0.75, 9);
    expect(turn({ ...crop, angle: 44.8 }, 0.5).angle).toBe(45);
  });

  it('moves a turned crop by the arrows and brings the turned proposal back with R', () => {
    const proposed = { ...crop, angle: 12 };
    const moved = applyCropKey({ kind: 'move', dx: 1, dy: 0, by: 'pixel' }, { ...crop, angle: 3 }, proposed, 0.75, 600, 800);
    expect(moved).toEqual({ ...crop, x: 151, angle: 3 });
    expect(applyCropKey({ kind: 'reset' }, moved, proposed, 0.75, 600, 800)).toEqual(proposed);
  });
});
