// The crown's sample evened out before the segmenter sees it: on a face far too dark (or too
// bright) the hair and the backdrop fall together into the same few grey levels, and the mask's
// top runs out into the backdrop. A gamma curve brings the face's mean luma back to the middle of
// a normal range, for the segmenter's sample only. Built from plain arithmetic (no Math.pow,
// Math.log or Math.exp, whose last bit differs between engines), so every engine gets the same
// table to the last entry.
import { bitmapFromPixels, forgetPixels, pixelsOf } from './imageServices';
import type { Pixels } from './resampling';
import type { FaceGeometry } from './types';

/** The face's mean luma (0–255) of a well-exposed portrait (the middle 90 % of ours, in round levels); outside it the sample is evened out. */
export const normalFaceLuma = { low: 105, high: 175 } as const;
/** The mean luma an evened-out face is brought to: the middle of the normal range. */
export const evenedFaceLuma = (normalFaceLuma.low + normalFaceLuma.high) / 2;

/** Rec. 601 luma of one RGB pixel, in whole levels. */
function lumaOf(r: number, g: number, b: number): number {
  return (77 * r + 150 * g + 29 * b + 128) >> 8;
}

/**
 * The mean luma of the face between the eyes and the chin, across the eye distance, in the
 * picture's pixels; none when that area holds no pixel.
 */
export function faceMeanLuma(pixels: Pixels, face: FaceGeometry): number | null {
  const left = Math.max(0, Math.round(face.centerX - face.width / 2));
  const right = Math.min(pixels.width, Math.round(face.centerX + face.width / 2));
  const top = Math.max(0, Math.round(face.eyeLineY));
  const bottom = Math.min(pixels.height, Math.round(face.chinY));
  if (right <= left || bottom <= top) return null;
  const { data, width } = pixels;
  let sum = 0;
  for (let y = top; y < bottom; y++) {
    for (let i = (y * width + left) * 4, end = (y * width + right) * 4; i < end; i += 4) {
      sum += lumaOf(data[i], data[i + 1], data[i + 2]);
    }
  }
  return sum / ((right - left) * (bottom - top));
}

const ln2 = 0.6931471805599453;

/** ln x for x > 0, from an atanh series after halving x into [1, 2). */
function naturalLog(x: number): number {
  let power = 0;
  while (x >= 2) {
    x /= 2;
    power++;
  }
  while (x < 1) {
    x *= 2;
    power--;
  }
  const s = (x - 1) / (x + 1);
  const s2 = s * s;
  let term = s;
  let sum = 0;
  // s ≤ 1/3, so twenty odd terms leave less than 1e-19.
  for (let n = 1; n < 40; n += 2) {
    sum += term / n;
    term *= s2;
  }
  return 2 * sum + power * ln2;
}

/** e^y, from a Taylor series on the remainder after whole powers of two. */
function naturalExp(y: number): number {
  const power = Math.round(y / ln2);
  const r = y - power * ln2;
  let term = 1;
  let sum = 1;
  for (let n = 1; n < 24; n++) {
    term *= r / n;
    sum += term;
  }
  for (let k = 0; k < power; k++) sum *= 2;
  for (let k = 0; k > power; k--) sum /= 2;
  return sum;
}

/**
 * The gamma curve, as a table from level to level, that takes the face's mean luma to
 * `evenedFaceLuma`; none when the mean lies in the normal range (the sample stays as it is).
 */
export function exposureCurve(meanLuma: number): Uint8Array | null {
  if (!(meanLuma < normalFaceLuma.low || meanLuma > normalFaceLuma.high)) return null;
  // A face of pure black or white has no curve that moves it.
  if (meanLuma <= 0 || meanLuma >= 255) return null;
  const gamma = naturalLog(evenedFaceLuma / 255) / naturalLog(meanLuma / 255);
  const curve = new Uint8Array(256);
  for (let level = 1; level < 255; level++) {
    curve[level] = Math.round(255 * naturalExp(gamma * naturalLog(level / 255)));
  }
  curve[255] = 255;
  return curve;
}

/** The pixels with the curve applied to red, green and blue; alpha is kept. */
export function applyCurve(pixels: Pixels, curve: Uint8Array): Pixels {
  const data = new Uint8ClampedArray(pixels.data.length);
  // A pixel a word: on the little-endian machines the engines run on, red is the low byte and
  // alpha the high one. A third of the time of four byte stores.
  const source = new Uint32Array(pixels.data.buffer, pixels.data.byteOffset, pixels.data.length >> 2);
  const target = new Uint32Array(data.buffer);
  for (let i = 0; i < source.length; i++) {
    const pixel = source[i];
    target[i] = curve[pixel & 0xff] | (curve[(pixel >>> 8) & 0xff] << 8) | (curve[(pixel >>> 16) & 0xff] << 16) | (pixel & 0xff000000);
  }
  return { data, width: pixels.width, height: pixels.height };
}

/** The sample's pixels evened out for the segmenter, or none when its face is lit well enough. */
export function evenedCrownSample(pixels: Pixels, face: FaceGeometry): Pixels | null {
  const mean = faceMeanLuma(pixels, face);
  const curve = mean === null ? null : exposureCurve(mean);
  return curve === null ? null : applyCurve(pixels, curve);
}

/** The two image functions the evening needs; tests pass fakes. */
export interface ExposureImages {
  pixels(bitmap: ImageBitmap): Pixels;
  fromPixels(pixels: Pixels): ImageBitmap;
  /** Frees the pixels read for a bitmap about to be closed. */
  forget?(bitmap: ImageBitmap): void;
}

const browserExposureImages: ExposureImages = { pixels: pixelsOf, fromPixels: bitmapFromPixels, forget: forgetPixels };

/**
 * The crown's sample as the segmenter should see it: a new bitmap evened out (the given one is
 * then closed) when its face is far too dark or too bright, else the sample itself.
 */
export function evenCrownSample(sample: ImageBitmap, face: FaceGeometry, images: ExposureImages = browserExposureImages): ImageBitmap {
  const evened = evenedCrownSample(images.pixels(sample), face);
  if (evened === null) return sample;
  const bitmap = images.fromPixels(evened);
  images.forget?.(sample);
  sample.close();
  return bitmap;
}
