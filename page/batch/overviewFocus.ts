// The overview's focus: the one photo its keys act on, moved by the keys over the photos the
// filter shows, and kept on a photo the grid still shows when the batch or the filter changes.

import { shownIndices, type OverviewFilter } from './overviewFilter';
import type { PhotoTile } from './overviewTiles';

export type FocusMove = 'left' | 'right' | 'up' | 'down' | 'first' | 'last' | 'page-up' | 'page-down';

/**
 * How the overview was left, to come back to: its filter, the focused photo (a batch index), how
 * far it was scrolled, and the kinds of failed check let through "Save all sure photos".
 */
export interface OverviewView {
  readonly filter: OverviewFilter;
  readonly focus: number | null;
  readonly scrollTop: number;
  /** Chip labels that no longer hold a photo back; every other kind does. */
  readonly released: readonly string[];
}

export const startView: OverviewView = Object.freeze({ filter: 'all' as const, focus: null, scrollTop: 0, released: [] });

const moveByKey: Readonly<Record<string, FocusMove>> = {
  ArrowLeft: 'left',
  ArrowRight: 'right',
  ArrowUp: 'up',
  ArrowDown: 'down',
  Home: 'first',
  End: 'last',
  PageUp: 'page-up',
  PageDown: 'page-down',
};

/** The move a key makes; null for any other key, and with Ctrl, Alt or Meta, which belong to the desktop. */
export function focusMoveOf(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>): FocusMove | null {
  if (event.ctrlKey || event.altKey || event.metaKey) return null;
  return moveByKey[event.key] ?? null;
}

/** The position of the first shown index not below `index` (shown is in batch order). */
function positionFrom(shown: readonly number[], index: number): number {
  let low = 0;
  let high = shown.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (shown[middle] < index) low = middle + 1;
    else high = middle;
  }
  return low;
}

/**
 * The focus on the photos shown: the focused photo while it is shown; once it is not (saved,
 * fixed, filtered out) the next photo shown after it, or the last one before it at the end;
 * the first one when nothing had the focus; null only when nothing is shown.
 */
export function keptFocus(shown: readonly number[], focus: number | null): number | null {
  if (shown.length === 0) return null;
  if (focus === null) return shown[0];
  const at = positionFrom(shown, focus);
  return at < shown.length ? shown[at] : shown[shown.length - 1];
}

/**
 * The focus after a move over the photos shown, laid out `columns` to a row with `pageRows` rows
 * in view. Left and right go through the rows; up and down keep the column and stay put at the
 * first or last row, except that down onto a shorter last row lands on its last photo; a page
 * moves as many rows and stops at the first or last photo.
 */
export function movedFocus(shown: readonly number[], focus: number | null, move: FocusMove, columns: number, pageRows: number): number | null {
  const start = keptFocus(shown, focus);
  if (start === null) return null;
  const at = positionFrom(shown, start);
  const last = shown.length - 1;
  const perRow = Math.max(1, Math.floor(columns));
  const page = perRow * Math.max(1, Math.floor(pageRows));
  const lastRow = Math.floor(last / perRow);
  let to = at;
  switch (move) {
    case 'left':
      to = Math.max(0, at - 1);
      break;
    case 'right':
      to = Math.min(last, at + 1);
      break;
    case 'up':
      to = at - perRow >= 0 ? at - perRow : at;
      break;
    case 'down':
      to = Math.floor(at / perRow) < lastRow ? Math.min(last, at + perRow) : at;
      break;
    case 'first':
      to = 0;
      break;
    case 'last':
      to = last;
      break;
    case 'page-up':
      to = Math.max(0, at - page);
      break;
    case 'page-down':
      to = Math.min(last, at + page);
      break;
  }
  return shown[to];
}

/**
 * The view once the tiles have changed: a filter that would show nothing gives way to "All",
 * so the grid is never left empty, and the focus is kept on a photo the filter shows.
 */
export function settledView(view: OverviewView, tiles: readonly PhotoTile[]): OverviewView {
  let filter = view.filter;
  let shown = shownIndices(tiles, filter);
  if (shown.length === 0 && filter !== 'all') {
    filter = 'all';
    shown = shownIndices(tiles, filter);
  }
  const focus = keptFocus(shown, view.focus);
  return filter === view.filter && focus === view.focus ? view : { ...view, filter, focus };
}
