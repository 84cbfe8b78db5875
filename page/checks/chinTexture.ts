// How coarse the picture is at the chin, measured on the face mesh: a beard shows as texture
// above the chin point, and a beard the landmarker took for the jaw ends right at that point.
// Pure: the mesh and the working copy's pixels in, two ratios out.

import { meshChinPoint, meshEyeCorners, sampleRgb, type Pixels, type Point } from './photoFacts';

/** The texture at the chin, as ratios of the mean log-luma gradient of small areas of the face. */
export interface ChinTexture {
  /** Just above the mesh's chin point ÷ the bare skin of the upper cheeks: high over a beard. */
  aboveChin: number;
  /** Just below the chin point ÷ just above it: low where the texture above ends at the point. */
  belowChin: number;
}

/**
 * The areas are sampled this many times per eye distance, whatever the face's size in pixels, so
 * the gradient is taken at one scale of the face; the thresholds were set at it.
 */
export const chinSamplesPerEye = 40;

/**
 * Added to the luma (0–255) before its logarithm, so the noise of near-black pixels does not read
 * as texture. On the logarithm, a photo made darker or brighter (a power of its values) scales the
 * texture of every area alike and leaves the ratios as they were.
 */
export const lumaFloor = 4;

/** An area in eye distances: across the face from its midline, and down from a reference depth. */
interface Area {
  across: readonly [number, number];
  down: readonly [number, number];
}

/** The upper cheeks, either side of the nose below the eyes: bare skin on a bearded face, and below most glasses. */
export const upperCheekAreas: readonly Area[] = [
  { across: [-0.5, -0.25], down: [0.3, 0.5] },
  { across: [0.25, 0.5], down: [0.3, 0.5] },
];
/** Above and below the chin point, down from it; the gap either side keeps the chin's own outline out. */
export const aboveChinArea: Area = { across: [-0.2, 0.2], down: [-0.25, -0.07] };
export const belowChinArea: Area = { across: [-0.2, 0.2], down: [0.07, 0.25] };

const middle = (a: Point, b: Point): Point => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

/** A ratio of two textures; two flat areas are alike. */
const ratio = (a: number, b: number) => (b > 0 ? a / b : a > 0 ? Infinity : 1);

/** The chin's texture on the chosen face's mesh, in the pixels' own coordinates; null without the mesh's eyes and chin. */
export function chinTexture(mesh: readonly Point[], pixels: Pixels): ChinTexture | null {
  const corners = [...meshEyeCorners.left, ...meshEyeCorners.right, meshChinPoint].map((index) => mesh[index]);
  if (corners.some((point) => point === undefined)) return null;
  const leftEye = middle(mesh[meshEyeCorners.left[0]], mesh[meshEyeCorners.left[1]]);
  const rightEye = middle(mesh[meshEyeCorners.right[0]], mesh[meshEyeCorners.right[1]]);
  const eyes = middle(leftEye, rightEye);
  const eyeDistance = Math.sqrt((rightEye.x - leftEye.x) ** 2 + (rightEye.y - leftEye.y) ** 2);
  if (!(eyeDistance > 0)) return null;
  // Across along the eye line, down square to it, so a head leaning in the picture is read along its own axes.
  const across = { x: (rightEye.x - leftEye.x) / eyeDistance, y: (rightEye.y - leftEye.y) / eyeDistance };
  const down = { x: -across.y, y: across.x };
  const chin = mesh[meshChinPoint];
  const chinDepth = ((chin.x - eyes.x) * down.x + (chin.y - eyes.y) * down.y) / eyeDistance;

  const rgb = new Float64Array(3);
  const logLuma = (a: number, b: number) => {
    sampleRgb(pixels, eyes.x + (a * across.x + b * down.x) * eyeDistance, eyes.y + (a * across.y + b * down.y) * eyeDistance, rgb);
    return Math.log(0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2] + lumaFloor);
  };
  /** The mean gradient magnitude of the log luma over an area whose depths start at `depth`. */
  const texture = (area: Area, depth: number) => {
    const step = 1 / chinSamplesPerEye;
    const columns = Math.max(1, Math.round((area.across[1] - area.across[0]) * chinSamplesPerEye));
    const rows = Math.max(1, Math.round((area.down[1] - area.down[0]) * chinSamplesPerEye));
    // One more row and column than the area has samples, for the forward differences.
    const grid = new Float64Array((columns + 1) * (rows + 1));
    for (let row = 0; row <= rows; row++) {
      for (let column = 0; column <= columns; column++) {
        grid[row * (columns + 1) + column] = logLuma(area.across[0] + (column + 0.5) * step, depth + area.down[0] + (row + 0.5) * step);
      }
    }
    let sum = 0;
    for (let row = 0; row < rows; row++) {
      for (let column = 0; column < columns; column++) {
        const here = grid[row * (columns + 1) + column];
        const dx = grid[row * (columns + 1) + column + 1] - here;
        const dy = grid[(row + 1) * (columns + 1) + column] - here;
        sum += Math.sqrt(dx * dx + dy * dy);
      }
    }
    return sum / (columns * rows);
  };

  const skin = upperCheekAreas.reduce((sum, area) => sum + texture(area, 0), 0) / upperCheekAreas.length;
  const above = texture(aboveChinArea, chinDepth);
  const below = texture(belowChinArea, chinDepth);
  return { aboveChin: ratio(above, skin), belowChin: ratio(below, above) };
}
