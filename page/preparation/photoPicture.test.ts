import { describe, expect, it, vi } from 'vitest';
import { pictureBox } from './photoPicture';

vi.mock('../analysis/analyzePhoto', () => ({ maxAnalysisSide: 1024 }));

describe('the box a photo picture fits into', () => {
  it.each([
    ['a full-HD screen, its height raised to the analysis side', 1920, 1080, 1, [1920, 1080]],
    ['a portrait screen', 1080, 1920, 1, [1080, 1920]],
    ['a small screen, never below the analysis side', 800, 600, 1, [1024, 1024]],
    ['a high-density screen, in device pixels up to the cap', 1440, 900, 2, [2048, 1800]],
    ['a fractional ratio, rounded up', 1366, 768, 1.25, [1708, 1024]],
    ['no ratio reported', 1280, 1024, 0, [1280, 1024]],
    ['a screen of no size', Number.NaN, Number.NaN, 1, [2048, 2048]],
  ])('is the screen on %s', (_case, width, height, ratio, [boxWidth, boxHeight]) => {
    expect(pictureBox(width, height, ratio)).toEqual({ width: boxWidth, height: boxHeight });
  });
});
