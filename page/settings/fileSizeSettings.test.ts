import { describe, expect, it } from 'vitest';
import { fileSizeLimitsOf, fileSizeProblem, withoutEmptyLimits } from './fileSizeSettings';

describe('the file-size limits of a record', () => {
  it.each([
    ['none', {}, null],
    ['a cap', { maxFileKB: 240 }, { minKB: null, maxKB: 240 }],
    ['a floor', { minFileKB: 54 }, { minKB: 54, maxKB: null }],
    ['both', { minFileKB: 54, maxFileKB: 240 }, { minKB: 54, maxKB: 240 }],
    ['the widest', { minFileKB: 10, maxFileKB: 10000 }, { minKB: 10, maxKB: 10000 }],
    // A hand-edited file never makes every save fail.
    ['figures out of range: no limit', { minFileKB: 9, maxFileKB: 10001 }, null],
    ['a figure that is not whole: no limit', { maxFileKB: 240.5 }, null],
    ['a floor above the cap: the cap alone', { minFileKB: 300, maxFileKB: 240 }, { minKB: null, maxKB: 240 }],
  ])('%s', (_case, settings, expected) => {
    expect(fileSizeLimitsOf(settings)).toEqual(expected);
  });

  it.each([
    ['empty fields', { minFileKB: null, maxFileKB: null }, null],
    ['54 to 240', { minFileKB: 54, maxFileKB: 240 }, null],
    ['equal limits', { minFileKB: 100, maxFileKB: 100 }, null],
    ['a cap of 9', { maxFileKB: 9 }, 'File size: whole KB from 10 to 10000, or empty for no limit'],
    ['a floor of 10001', { minFileKB: 10001 }, 'File size: whole KB from 10 to 10000, or empty for no limit'],
    ['a cap of 240.5', { maxFileKB: 240.5 }, 'File size: whole KB from 10 to 10000, or empty for no limit'],
    ['a floor above the cap', { minFileKB: 300, maxFileKB: 240 }, 'File size: the smallest is larger than the largest'],
  ])('flags %s as it should', (_case, settings, problem) => {
    expect(fileSizeProblem(settings)).toBe(problem);
  });

  it('writes no key for an empty limit, so a record without limits is as it was', () => {
    const saved = { destinationDir: '/out', jpegQuality: 92 };
    expect(JSON.stringify(withoutEmptyLimits({ ...saved, minFileKB: null, maxFileKB: null }))).toBe(JSON.stringify(saved));
    expect(withoutEmptyLimits({ ...saved, minFileKB: null, maxFileKB: 240 })).toEqual({ ...saved, maxFileKB: 240 });
  });
});
