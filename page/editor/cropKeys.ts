// The crop by keyboard: which key does what, and the crop each action gives. Moves and zooms stay
// inside the photo and between the smallest and largest crop, as the mouse's do.
import { clampCrop } from '../crop/cropRect';
import type { CropRect } from '../crop/cropRect';
import { turnCrop } from '../crop/turnedCrop';
import { zoomCrop } from './cropGeometry';
import { turnedMove } from './turnedCropGeometry';

/** A Shift+arrow moves the crop by this share of its height, across as well as down. */
export const keyMoveShare = 0.01;
/** [ and ] turn the crop by this many degrees, and by `fineTurnDegrees` with Shift. */
export const turnDegrees = 0.5;
export const fineTurnDegrees = 0.1;

export type CropKeyAction =
  | { kind: 'move'; dx: number; dy: number; by: 'share' | 'pixel' }
  | { kind: 'zoom'; deltaY: number }
  /** Clockwise on screen for a positive number of degrees. */
  | { kind: 'turn'; degrees: number }
  | { kind: 'reset' };

/** The parts of a key event that choose the action. */
export interface KeyPress {
  key: string;
  shiftKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

const arrows: Record<string, [number, number]> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/**
 * Shift+arrows move, Alt+Shift+arrows move by one pixel of the photo, + (or =) and − zoom in and
 * out as a wheel step does, [ and ] turn anticlockwise and clockwise, R resets; anything else, and
 * any key with Ctrl or the system key, is not the crop's.
 */
export function cropKeyAction(press: KeyPress): CropKeyAction | null {
  if (press.ctrlKey || press.metaKey) return null;
  const arrow = arrows[press.key];
  if (arrow) {
    if (!press.shiftKey) return null;
    return { kind: 'move', dx: arrow[0], dy: arrow[1], by: press.altKey ? 'pixel' : 'share' };
  }
  if (press.altKey) return null;
  // The wheel's convention: turning it away from the user (deltaY < 0) zooms in.
  if (press.key === '+' || press.key === '=') return { kind: 'zoom', deltaY: -1 };
  if (press.key === '-' || press.key === '−') return { kind: 'zoom', deltaY: 1 };
  if (press.key === 'r' || press.key === 'R') return { kind: 'reset' };
  // Shift turns [ and ] into { and } on many layouts.
  const step = press.shiftKey ? fineTurnDegrees : turnDegrees;
  if (press.key === '[' || press.key === '{') return { kind: 'turn', degrees: -step };
  if (press.key === ']' || press.key === '}') return { kind: 'turn', degrees: step };
  return null;
}

/** The crop after the action; a reset gives the proposed crop back. */
export function applyCropKey(
  action: CropKeyAction,
  crop: CropRect,
  proposed: CropRect,
  aspect: number,
  imageWidth: number,
  imageHeight: number,
): CropRect {
  switch (action.kind) {
    case 'reset':
      return { ...proposed };
    case 'zoom':
      return zoomCrop(crop, action.deltaY, aspect, imageWidth, imageHeight);
    case 'turn':
      return turnCrop(crop, (crop.angle ?? 0) + action.degrees, imageWidth, imageHeight);
    case 'move': {
      const step = action.by === 'pixel' ? 1 : crop.height * keyMoveShare;
      if (crop.angle) return turnedMove(crop, action.dx * step, action.dy * step, imageWidth, imageHeight);
      const moved = { ...crop, x: crop.x + action.dx * step, y: crop.y + action.dy * step };
      return clampCrop(moved, imageWidth, imageHeight);
    }
  }
}
