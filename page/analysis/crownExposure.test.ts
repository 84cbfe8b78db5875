import { describe, expect, it, vi } from 'vitest';
import {
  applyCurve,
  evenCrownSample,
  evenedFaceLuma,
  exposureCurve,
  faceMeanLuma,
  normalFaceLuma,
  type ExposureImages,
} from './crownExposure';
import type { Pixels } from './resampling';
import type { FaceGeometry } from './types';

/** A picture of one grey level, with `face` of another between the eyes and the chin. */
function picture(width: number, height: number, around: number, faceLevel: number, face: FaceGeometry): Pixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const inFace =
        x >= face.centerX - face.width / 2 && x < face.centerX + face.width / 2 && y >= face.eyeLineY && y < face.chinY;
      const level = inFace ? faceLevel : around;
      data.set([level, level, level, 200], (y * width + x) * 4);
    }
  }
  return { data, width, height };
}

const face: FaceGeometry = { centerX: 20, eyeLineY: 10, chinY: 30, faceTopY: 4, width: 10 };

describe('faceMeanLuma', () => {
  it.each([
    { what: 'a grey face on white', around: 255, level: 90, mean: 90 },
    { what: 'a grey face on black', around: 0, level: 200, mean: 200 },
  ])('reads only the face between the eyes and the chin: $what', ({ around, level, mean }) => {
    expect(faceMeanLuma(picture(40, 40, around, level, face), face)).toBe(mean);
  });

  it('weighs green over red over blue as luma does', () => {
    const red = { data: Uint8ClampedArray.of(255, 0, 0, 255), width: 1, height: 1 };
    const green = { data: Uint8ClampedArray.of(0, 255, 0, 255), width: 1, height: 1 };
    const blue = { data: Uint8ClampedArray.of(0, 0, 255, 255), width: 1, height: 1 };
    const whole: FaceGeometry = { centerX: 0.5, eyeLineY: 0, chinY: 1, faceTopY: 0, width: 1 };
    expect([red, green, blue].map((pixels) => faceMeanLuma(pixels, whole))).toEqual([77, 149, 29]);
  });

  it('has none for a face outside the picture', () => {
    expect(faceMeanLuma(picture(40, 40, 0, 0, face), { ...face, eyeLineY: 50, chinY: 70 })).toBeNull();
  });
});

/** Where the curve takes a level, read between the table's entries. */
function curveAt(curve: Uint8Array, level: number): number {
  const below = Math.floor(level);
  return curve[below] + (curve[Math.min(255, below + 1)] - curve[below]) * (level - below);
}

describe('exposureCurve', () => {
  it.each([
    { mean: normalFaceLuma.low, curve: false },
    { mean: evenedFaceLuma, curve: false },
    { mean: normalFaceLuma.high, curve: false },
    { mean: normalFaceLuma.low - 0.5, curve: true },
    { mean: 40, curve: true },
    { mean: normalFaceLuma.high + 0.5, curve: true },
    { mean: 220, curve: true },
    { mean: 0, curve: false },
    { mean: 255, curve: false },
  ])('has a curve for a face of mean luma $mean: $curve', ({ mean, curve }) => {
    expect(exposureCurve(mean) !== null).toBe(curve);
  });

  it.each([30, 55, 195, 230])('takes a face of mean %d to the middle of the normal range, keeping black, white and the order of levels', (mean) => {
    const curve = exposureCurve(mean)!;
    expect(Math.abs(curveAt(curve, mean) - evenedFaceLuma)).toBeLessThanOrEqual(1);
    expect([curve[0], curve[255]]).toEqual([0, 255]);
    for (let level = 1; level < 256; level++) expect(curve[level]).toBeGreaterThanOrEqual(curve[level - 1]);
    // A dark face is lifted, a bright one lowered, everywhere between black and white.
    const lifted = mean < evenedFaceLuma;
    expect(curve.slice(1, 255).every((out, i) => (lifted ? out >= i + 1 : out <= i + 1))).toBe(true);
  });

  it('is a gamma curve to the level, against the float reference', () => {
    const mean = 50;
    const gamma = Math.log(evenedFaceLuma / 255) / Math.log(mean / 255);
    const curve = exposureCurve(mean)!;
    for (let level = 0; level < 256; level++) {
      expect(Math.abs(curve[level] - 255 * (level / 255) ** gamma)).toBeLessThanOrEqual(0.5 + 1e-9);
    }
  });
});

describe('applyCurve', () => {
  it('maps red, green and blue through the curve and keeps alpha', () => {
    const curve = Uint8Array.from({ length: 256 }, (_, level) => 255 - level);
    const pixels = { data: Uint8ClampedArray.of(0, 10, 200, 7, 255, 128, 1, 99), width: 2, height: 1 };
    expect([...applyCurve(pixels, curve).data]).toEqual([255, 245, 55, 7, 0, 127, 254, 99]);
    expect([...pixels.data]).toEqual([0, 10, 200, 7, 255, 128, 1, 99]);
  });
});

describe('evenCrownSample', () => {
  const sampleOf = () => ({ close: vi.fn() }) as unknown as ImageBitmap;

  it.each([
    { what: 'far too dark', level: 40, evened: true },
    { what: 'far too bright', level: 230, evened: true },
    { what: 'lit well enough', level: 120, evened: false },
  ])('gives the segmenter a new, evened bitmap only for a face $what', ({ level, evened }) => {
    const sample = sampleOf();
    const made = sampleOf();
    const pixels = picture(40, 40, 128, level, face);
    const images: ExposureImages = { pixels: vi.fn(() => pixels), fromPixels: vi.fn(() => made) };
    const result = evenCrownSample(sample, face, images);
    expect(result).toBe(evened ? made : sample);
    expect(sample.close).toHaveBeenCalledTimes(evened ? 1 : 0);
    if (evened) {
      const given = vi.mocked(images.fromPixels).mock.calls[0][0];
      expect(Math.abs(faceMeanLuma(given, face)! - evenedFaceLuma)).toBeLessThanOrEqual(1);
    } else {
      expect(images.fromPixels).not.toHaveBeenCalled();
    }
  });
});
