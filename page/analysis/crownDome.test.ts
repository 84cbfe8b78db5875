import { describe, expect, it } from 'vitest';
import { domeCrownRow, fitDome, type BandRun } from './crownDome';

// A band 121 columns wide (two eye distances of 60) read upright: step s lies on mask row 200 − s.
const columns = 121;
const rowOf = (_column: number, step: number): number => 200 - step;

/** A shape's pixels in band coordinates. */
type Shape = (column: number, step: number) => boolean;

/** Every step's runs of `shape`, from the eye line up to the last step holding any. */
function bandRuns(shape: Shape): BandRun[][] {
  const runs: BandRun[][] = [];
  for (let step = 0; ; step++) {
    const row: BandRun[] = [];
    for (let column = 0; column < columns; column++) {
      if (!shape(column, step)) continue;
      const last = row[row.length - 1];
      if (last && last.end === column - 1) last.end = column;
      else row.push({ start: column, end: column });
    }
    if (row.length === 0) return runs;
    runs.push(row);
  }
}

/** A head of radius 66 centred 40 steps above the eye line on the band's middle; its top is step 106. */
const disc: Shape = (column, step) => (column - 60) ** 2 + (step - 40) ** 2 <= 66 * 66;
/** The same head as a mask that ends flat at step 96, ten steps below its top. */
const cutHead: Shape = (column, step) => step <= 96 && disc(column, step);
const block = (left: number, bottom: number, right: number, top: number): Shape => (column, step) =>
  column >= left && column <= right && step >= bottom && step <= top;
const union = (...shapes: Shape[]): Shape => (column, step) => shapes.some((shape) => shape(column, step));

// The cut row is the farthest wide enough to be the crown; read there, the crown is on row 104.
const wideStep = 96;
const flatReading = 200 - wideStep;
// The dome fitted to the cut head's outline (its rows 86–96, a tenth of a band below the cut) has
// its top near step 106, row 94; the crown stops 3 % of its radius below that.
const cap = fitDome(bandRuns(cutHead), 86, 96, columns)!;
const domeTop = 200 - (cap.centreStep + cap.radius) + 0.03 * cap.radius;

describe('fitDome', () => {
  it.each([
    // Eleven rows of pixel edges set the top well and the centre less so.
    ['just below the crown row', 86, 1, 3],
    ['down to the band\'s sides', 70, 0.5, 0.5],
  ])('recovers a head from its outline %s', (_name, fromStep, topError, radiusError) => {
    const dome = fitDome(bandRuns(cutHead), fromStep, 96, columns);
    expect(dome).not.toBeNull();
    expect(dome!.centreColumn).toBeCloseTo(60, 6);
    expect(Math.abs(dome!.centreStep + dome!.radius - 106)).toBeLessThan(topError);
    expect(Math.abs(dome!.radius - 66)).toBeLessThan(radiusError);
  });

  it('takes no point from an edge the band cuts', () => {
    // Moved right, the head's right side runs past the band below step 90; those rows give only
    // their left edge, and the circle is the same.
    const shifted: Shape = (column, step) => (column - 90) ** 2 + (step - 40) ** 2 <= 66 * 66;
    const dome = fitDome(bandRuns(shifted), 70, 100, columns);
    expect(dome).not.toBeNull();
    expect(dome!.centreColumn).toBeCloseTo(90, 0);
    expect(Math.abs(dome!.radius - 66)).toBeLessThan(1.5);
  });

  it('gives none from too few points', () => {
    expect(fitDome(bandRuns(cutHead), 95, 96, columns)).toBeNull();
  });
});

describe('domeCrownRow', () => {
  it.each([
    ['keeps a flat top with nothing above it', cutHead, flatReading],
    ['rises to a tuft standing inside the dome', union(cutHead, block(55, 97, 64, 102)), 200 - 102],
    ['holds a strand above the head to the dome\'s top', union(cutHead, block(59, 97, 60, 130)), domeTop],
    ['holds a bun on the head to the dome\'s top', union(cutHead, block(70, 97, 84, 112)), domeTop],
    ['ignores a strand standing out of the dome\'s side', union(cutHead, block(95, 90, 96, 110)), flatReading],
    // Straight sides fit no dome whose top they are.
    ['keeps the reading of a block with straight sides under a tuft', union(block(40, 0, 80, 96), block(55, 97, 64, 102)), flatReading],
    ['keeps the reading when the head is too narrow for a head-sized dome', union(block(50, 0, 70, 96)), flatReading],
  ])('%s', (_name, shape, expected) => {
    const runs = bandRuns(shape);
    expect(domeCrownRow(runs, wideStep, columns, rowOf, flatReading)).toBeCloseTo(expected, 0);
  });

  it('reads a rolled head\'s tuft where it stands highest, not above the dome', () => {
    // Rolled 9° with its high side on the right: the tuft's right end is its highest pixel.
    const sin = -0.156434465;
    const cos = 0.987688341;
    const rolled = (column: number, step: number): number => 200 + (column - 60) * sin - step * cos;
    const runs = bandRuns(union(cutHead, block(55, 97, 64, 102)));
    const crown = domeCrownRow(runs, wideStep, columns, rolled, rolled(60, wideStep));
    expect(crown).toBeCloseTo(Math.max(rolled(64, 102), rolled(60, 106) + 0.03 * 66), 1);
    expect(crown).toBeLessThan(rolled(60, wideStep));
  });
});
