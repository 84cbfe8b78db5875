import { describe, expect, it, vi } from 'vitest';
import { pictureSide } from './photoPicture';

vi.mock('../analysis/analyzePhoto', () => ({ maxAnalysisSide: 1024 }));

describe('the side of a photo picture', () => {
  it.each([
    ['a full-HD screen', 1920, 1080, 1, 1920],
    ['a portrait screen', 1080, 1920, 1, 1920],
    ['a small screen, never below the analysis side', 800, 600, 1, 1024],
    ['a high-density screen, in device pixels up to the cap', 1440, 900, 2, 2048],
    ['a fractional ratio, rounded up', 1366, 768, 1.25, 1708],
    ['no ratio reported', 1280, 1024, 0, 1280],
    ['a screen of no size', Number.NaN, Number.NaN, 1, 2048],
  ])('is the screen side on %s', (_case, width, height, ratio, side) => {
    expect(pictureSide(width, height, ratio)).toBe(side);
  });
});
