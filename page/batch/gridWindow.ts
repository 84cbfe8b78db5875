// The overview grid's window: how many tiles go to a row, which rows are in view, and where to
// scroll so a row is seen, so only the tiles in view (and a row or two around them) are drawn,
// however many thousand photos the batch holds.

export interface GridMetrics {
  /** Tile width and row height (a tile and the gap below it), in CSS pixels. */
  readonly tileWidth: number;
  readonly rowHeight: number;
  /** The gap between two tiles of a row. */
  readonly gap: number;
}

/** A run of rows: from `firstRow` up to but not including `endRow`. */
export interface RowSpan {
  readonly firstRow: number;
  readonly endRow: number;
}

export interface GridWindow extends RowSpan {
  readonly columns: number;
  /** Rows in all, and the height of all of them. */
  readonly rows: number;
  readonly height: number;
}

/** How many tiles fit side by side in the width; one at least. */
export function gridColumns(width: number, metrics: GridMetrics): number {
  return Math.max(1, Math.floor((width + metrics.gap) / (metrics.tileWidth + metrics.gap)));
}

/** Whole rows that fit in the height, one at least: the step of Page Up and Page Down. */
export function rowsInView(viewportHeight: number, metrics: GridMetrics): number {
  return Math.max(1, Math.floor(viewportHeight / metrics.rowHeight));
}

/**
 * The rows of `count` tiles to draw for a viewport of that size scrolled to `scrollTop`, with
 * `overscan` rows more on either side so a short scroll shows no gap before the next frame.
 */
export function gridWindow(count: number, width: number, viewportHeight: number, scrollTop: number, metrics: GridMetrics, overscan = 1): GridWindow {
  const columns = gridColumns(width, metrics);
  const rows = Math.ceil(Math.max(0, count) / columns);
  const height = rows * metrics.rowHeight;
  const top = Math.max(0, Math.min(scrollTop, Math.max(0, height - viewportHeight)));
  const firstRow = Math.max(0, Math.floor(top / metrics.rowHeight) - overscan);
  const endRow = Math.min(rows, Math.ceil((top + Math.max(0, viewportHeight)) / metrics.rowHeight) + overscan);
  return { columns, rows, height, firstRow, endRow: Math.max(firstRow, endRow) };
}

/**
 * The scroll position that shows the whole row: unchanged when it is in view already, else the
 * least scroll that brings it in, at the top when it lies above, at the bottom when below.
 */
export function scrollToShow(row: number, scrollTop: number, viewportHeight: number, metrics: GridMetrics): number {
  const top = row * metrics.rowHeight;
  const bottom = top + metrics.rowHeight;
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewportHeight) return Math.max(0, bottom - viewportHeight);
  return scrollTop;
}

/**
 * The rows to draw in the coming frame: those drawn already while they hold every row in view, so
 * a Page Down shows the page drawn ahead without first drawing the page after it; the rows in view
 * alone as the grid opens; else the window's. The window's rows follow once that frame is on screen.
 */
export function rowsToDrawNow(drawn: RowSpan | null, inView: RowSpan, window: GridWindow): RowSpan {
  if (drawn === null) return { firstRow: inView.firstRow, endRow: inView.endRow };
  if (drawn.firstRow > inView.firstRow || drawn.endRow < inView.endRow) return { firstRow: window.firstRow, endRow: window.endRow };
  return { firstRow: drawn.firstRow, endRow: Math.max(drawn.firstRow, Math.min(drawn.endRow, window.rows)) };
}

export function sameRows(one: RowSpan | null, other: RowSpan | null): boolean {
  return one?.firstRow === other?.firstRow && one?.endRow === other?.endRow;
}
