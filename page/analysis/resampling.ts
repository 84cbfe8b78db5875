// Resampling done in plain arithmetic on pixel arrays, so every picture the models see is the same
// in every engine: Chromium and WebKitGTK filter differently when a canvas or createImageBitmap
// scales, and the models' answers moved by half a per cent of the crop between them.
import type { CropRect } from './types';

/** RGBA pixels, four bytes a pixel, row after row. */
export interface Pixels {
  data: Uint8ClampedArray<ArrayBuffer>;
  width: number;
  height: number;
}

/** Along one axis, the source pixels and weights that make each output pixel. */
export interface AxisTaps {
  /** Output pixel i reads `index[k]` with `weight[k]` for k from `first[i]` to `first[i + 1]`. */
  first: Int32Array;
  index: Int32Array;
  weight: Float64Array;
}

/**
 * The taps that take `span` source pixels from `from` to `outLength` pixels, on a source
 * `sourceLength` long. Shrinking averages the area each output pixel covers (a box, so nothing
 * aliases); enlarging interpolates linearly between pixel centres. Source positions beyond the
 * source read its edge pixel.
 */
export function axisTaps(sourceLength: number, from: number, span: number, outLength: number): AxisTaps {
  const step = span / outLength;
  const first = new Int32Array(outLength + 1);
  const index: number[] = [];
  const weight: number[] = [];
  const clamp = (j: number) => Math.min(Math.max(j, 0), sourceLength - 1);
  for (let i = 0; i < outLength; i++) {
    first[i] = index.length;
    if (step >= 1) {
      const start = from + i * step;
      const end = start + step;
      for (let j = Math.floor(start); j < end; j++) {
        const covered = Math.min(end, j + 1) - Math.max(start, j);
        if (covered <= 0) continue;
        index.push(clamp(j));
        weight.push(covered / step);
      }
    } else {
      const centre = from + (i + 0.5) * step - 0.5;
      const j = Math.floor(centre);
      const t = centre - j;
      index.push(clamp(j), clamp(j + 1));
      weight.push(1 - t, t);
    }
  }
  first[outLength] = index.length;
  return { first, index: Int32Array.from(index), weight: Float64Array.from(weight) };
}

/** The area `region` of `source` resampled to `width` × `height`, by `axisTaps` on each axis. */
export function resampleRegion(source: Pixels, region: CropRect, width: number, height: number): Pixels {
  const columns = axisTaps(source.width, region.x, region.width, width);
  const rows = axisTaps(source.height, region.y, region.height, height);
  // The source columns any output pixel reads, so a row is summed only where it is used.
  let low = source.width;
  let high = -1;
  for (const j of columns.index) {
    low = Math.min(low, j);
    high = Math.max(high, j);
  }
  const spanWidth = high - low + 1;
  const line = new Float64Array(spanWidth * 4);
  const out = new Uint8ClampedArray(width * height * 4);
  const { data } = source;
  for (let y = 0; y < height; y++) {
    line.fill(0);
    for (let k = rows.first[y]; k < rows.first[y + 1]; k++) {
      const w = rows.weight[k];
      let at = (rows.index[k] * source.width + low) * 4;
      for (let c = 0; c < spanWidth * 4; c++) line[c] += w * data[at++];
    }
    let to = y * width * 4;
    for (let x = 0; x < width; x++) {
      let r = 0;
      let g = 0;
      let b = 0;
      let a = 0;
      for (let k = columns.first[x]; k < columns.first[x + 1]; k++) {
        const w = columns.weight[k];
        const at = (columns.index[k] - low) * 4;
        r += w * line[at];
        g += w * line[at + 1];
        b += w * line[at + 2];
        a += w * line[at + 3];
      }
      // Rounding to the nearest byte is the one step left to the array, and it is exact everywhere.
      out[to++] = r;
      out[to++] = g;
      out[to++] = b;
      out[to++] = a;
    }
  }
  return { data: out, width, height };
}
