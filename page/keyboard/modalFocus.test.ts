import { describe, expect, it } from 'vitest';
import { nextFocusIndex } from './modalFocus';

describe('nextFocusIndex', () => {
  it.each([
    ['Tab from outside goes to the first control', 3, -1, false, 0],
    ['Shift+Tab from outside goes to the last', 3, -1, true, 2],
    ['Tab steps on', 3, 0, false, 1],
    ['Tab on the last goes round to the first', 3, 2, false, 0],
    ['Shift+Tab on the first goes round to the last', 3, 0, true, 2],
    ['one control keeps the focus', 1, 0, false, 0],
  ])('%s', (_case, count, at, backwards, expected) => {
    expect(nextFocusIndex(count, at, backwards)).toBe(expected);
  });
});
