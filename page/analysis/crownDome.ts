// The top of a traced head read as a dome. The crown trace stops at the farthest row whose run is
// wide enough to be the crown, which sits below the top of a round head and, where the segmenter's
// mask ends flat on a rolled head, well below the hair's top on the row's high side. A circle
// fitted to the head's outline just below that row says how high the head can reach: the crown
// rises to the topmost traced pixel inside the circle, never past the circle's top along the head's
// axis, so strands, a bun or a shape that stands out of the dome do not lift it.

/** Reached person pixels in one step up the head's band: a run of columns, first to last. */
export interface BandRun {
  start: number;
  end: number;
}

/** A circle in band coordinates: columns across the head, steps up its axis from the eye line. */
export interface Dome {
  centreColumn: number;
  centreStep: number;
  radius: number;
}

/** How far below the crown row the outline is fitted, as a share of the band's width. */
const capShare = 0.08;
/** A head's radius lies within these shares of the band's width (two eye distances). */
const minRadiusShare = 0.35;
const maxRadiusShare = 0.8;
/**
 * The circle's centre lies at least this share of its radius below the crown row, so the rows it
 * was fitted to are the dome's top and not two straight sides or a cup.
 */
const minCentreDepth = 0.3;
/**
 * The crown stays this share of the radius below the circle's top: fitted to the cap's sides, the
 * circle runs on above where a head's top flattens.
 */
const apexMargin = 0.03;

/**
 * Least-squares circle (x² + y² + Dx + Ey + F = 0) through the outline's edges from `fromStep` to
 * `toStep`: the first and last reached column of each step. An edge at the band's side is cut by
 * the band, not by the head, and gives no point. Null with fewer than six points or none that fit.
 */
export function fitDome(
  runs: readonly (readonly BandRun[])[],
  fromStep: number,
  toStep: number,
  columns: number,
): Dome | null {
  let n = 0;
  let sx = 0;
  let sy = 0;
  let sxx = 0;
  let syy = 0;
  let sxy = 0;
  let sz = 0;
  let sxz = 0;
  let syz = 0;
  const add = (x: number, y: number): void => {
    const z = x * x + y * y;
    n++;
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    sz += z;
    sxz += x * z;
    syz += y * z;
  };
  for (let step = Math.max(0, fromStep); step <= toStep && step < runs.length; step++) {
    const row = runs[step];
    if (row.length === 0) continue;
    // The outline lies on the pixels' outer sides.
    if (row[0].start > 0) add(row[0].start - 0.5, step);
    if (row[row.length - 1].end < columns - 1) add(row[row.length - 1].end + 0.5, step);
  }
  if (n < 6) return null;
  // The normal equations [sxx sxy sx; sxy syy sy; sx sy n] [D E F] = -[sxz syz sz], by Cramer's rule.
  const det = determinant(sxx, sxy, sx, sxy, syy, sy, sx, sy, n);
  if (Math.abs(det) < 1e-9) return null;
  const d = determinant(-sxz, sxy, sx, -syz, syy, sy, -sz, sy, n) / det;
  const e = determinant(sxx, -sxz, sx, sxy, -syz, sy, sx, -sz, n) / det;
  const f = determinant(sxx, sxy, -sxz, sxy, syy, -syz, sx, sy, -sz) / det;
  const centreColumn = -d / 2;
  const centreStep = -e / 2;
  const squared = centreColumn * centreColumn + centreStep * centreStep - f;
  if (!(squared > 0)) return null;
  return { centreColumn, centreStep, radius: Math.sqrt(squared) };
}

function determinant(a: number, b: number, c: number, d: number, e: number, f: number, g: number, h: number, i: number): number {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

/**
 * The crown's row, raised from `crownRow` (the reading at `wideStep`, the farthest step wide enough
 * to be the crown) to the topmost reached pixel inside the dome fitted to the outline below it, but
 * not above the dome's top along the head's axis less a margin. `runs` holds every step's reached
 * runs from the eye line up; `rowOf` places a band pixel (column, step) on a mask row. Unchanged
 * when no head-sized dome with its centre below the crown row fits.
 */
export function domeCrownRow(
  runs: readonly (readonly BandRun[])[],
  wideStep: number,
  columns: number,
  rowOf: (column: number, step: number) => number,
  crownRow: number,
): number {
  const dome = fitDome(runs, wideStep - Math.round(capShare * columns), wideStep, columns);
  if (dome === null) return crownRow;
  if (dome.centreStep > wideStep - minCentreDepth * dome.radius || dome.radius < minRadiusShare * columns || dome.radius > maxRadiusShare * columns) {
    return crownRow;
  }
  const squared = dome.radius * dome.radius;
  let top = crownRow;
  for (let step = 0; step < runs.length; step++) {
    const dy = step - dome.centreStep;
    if (dy * dy > squared) continue;
    const reach = Math.sqrt(squared - dy * dy);
    for (const run of runs[step]) {
      const to = Math.min(run.end, Math.floor(dome.centreColumn + reach));
      for (let column = Math.max(run.start, Math.ceil(dome.centreColumn - reach)); column <= to; column++) {
        top = Math.min(top, rowOf(column, step));
      }
    }
  }
  const apex = rowOf(dome.centreColumn, dome.centreStep + dome.radius) + apexMargin * dome.radius;
  return Math.min(crownRow, Math.max(top, apex));
}
