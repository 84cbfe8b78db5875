// For tests: a crop equal to another up to rounding, each side named when it is not.
import { expect } from 'vitest';
import type { CropRect } from './cropRect';

export function expectRect(actual: CropRect, expected: CropRect, digits = 6): void {
  for (const key of ['x', 'y', 'width', 'height'] as const) expect(actual[key], key).toBeCloseTo(expected[key], digits);
}
