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
  ])('%s', (_name, key, expected) => {
    expect(cropKeyAction(key)).toEqual(expected);
  });

  it.each([
    ['a plain arrow, which moves through the batch', press('ArrowRight')],
    ['Alt+arrow without Shift', press('ArrowLeft', { altKey: true })],
    ['Ctrl+Shift+arrow', press('ArrowRight', { shiftKey: true, ctrlKey: true })],
    ['Ctrl+− (zoom of the page)', press('-', { ctrlKey: true })],
    ['Ctrl+R', press('r', { ctrlKey: true })],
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
