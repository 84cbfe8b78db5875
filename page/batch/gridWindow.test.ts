import { describe, expect, it } from 'vitest';
import { gridColumns, gridWindow, rowsInView, rowsToDrawNow, scrollToShow } from './gridWindow';

const metrics = { tileWidth: 140, rowHeight: 220, gap: 12 };

describe('the overview grid window', () => {
  it.each([
    [139, 1],
    [140, 1],
    [292, 2],
    [291, 1],
    [1366, 9],
    [1920, 12],
  ])('puts tiles side by side as many as fit in %d px: %d', (width, columns) => {
    expect(gridColumns(width, metrics)).toBe(columns);
  });

  it('draws only the rows in view and one more on either side, of thousands of photos', () => {
    // 5,000 photos 9 to a row: 556 rows; 600 px of view scrolled to row 100.
    const window = gridWindow(5000, 1366, 600, 100 * 220, metrics);
    expect(window).toEqual({ columns: 9, rows: 556, height: 556 * 220, firstRow: 99, endRow: 104 });
  });

  it.each([
    ['at the top', 0, 0, 4],
    ['scrolled past the end, as a shrinking batch leaves it', 1e9, 1, 5],
    ['scrolled above the top', -50, 0, 4],
  ])('keeps to the rows there are %s', (_case, scrollTop, firstRow, endRow) => {
    // 40 photos, 9 to a row: 5 rows of 220 px in a view of 600 px.
    expect(gridWindow(40, 1366, 600, scrollTop, metrics)).toMatchObject({ rows: 5, firstRow, endRow });
  });

  it('has no rows for no photos', () => {
    expect(gridWindow(0, 1366, 600, 0, metrics)).toMatchObject({ rows: 0, height: 0, firstRow: 0, endRow: 0 });
  });

  it('pages by the whole rows in view, one at least', () => {
    expect(rowsInView(600, metrics)).toBe(2);
    expect(rowsInView(100, metrics)).toBe(1);
  });

  it.each([
    ['a row in view stays put', 3, 500, 500],
    ['a row above comes to the top', 1, 500, 220],
    ['a row below comes to the bottom', 5, 0, 6 * 220 - 600],
    ['a row cut at the bottom comes in whole', 4, 500, 5 * 220 - 600],
  ])('scrolls so the focused row is seen: %s', (_case, row, scrollTop, expected) => {
    expect(scrollToShow(row, scrollTop, 600, metrics)).toBe(expected);
  });

  describe('the rows drawn in the frame after a move', () => {
    // 5,000 photos 9 to a row, 600 px of view: 2 rows and a part in view, a page of 2 drawn ahead either way.
    const at = (row: number) => gridWindow(5000, 1366, 600, row * 220, metrics, 2);
    const inView = (row: number) => gridWindow(5000, 1366, 600, row * 220, metrics, 0);

    it.each([
      ['nothing drawn yet, as the overview opens: the rows in view', null, 10, { firstRow: 10, endRow: 13 }],
      ['a Page Down into the rows drawn ahead: those rows, the page after them later', { firstRow: 8, endRow: 15 }, 12, { firstRow: 8, endRow: 15 }],
      ['a Page Up into the rows drawn ahead above', { firstRow: 8, endRow: 15 }, 8, { firstRow: 8, endRow: 15 }],
      ['a move past the rows drawn, as End makes: the window there', { firstRow: 8, endRow: 15 }, 13, { firstRow: 11, endRow: 18 }],
      ['a move to rows drawn only in part', { firstRow: 8, endRow: 15 }, 6, { firstRow: 4, endRow: 11 }],
    ])('%s', (_case, drawn, row, expected) => {
      expect(rowsToDrawNow(drawn, inView(row), at(row))).toEqual(expected);
    });

    it('keeps to the rows there are when the filter has shown fewer photos since', () => {
      const fewer = gridWindow(90, 1366, 600, 0, metrics, 2);
      expect(rowsToDrawNow({ firstRow: 8, endRow: 15 }, { firstRow: 8, endRow: 10 }, fewer)).toEqual({ firstRow: 8, endRow: 10 });
      expect(rowsToDrawNow({ firstRow: 8, endRow: 15 }, { firstRow: 8, endRow: 10 }, gridWindow(9, 1366, 600, 0, metrics, 2))).toEqual({ firstRow: 8, endRow: 8 });
    });
  });
});
