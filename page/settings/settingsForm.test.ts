import { describe, expect, it } from 'vitest';
import { draftProblems, isSavable, sizeFromField, type SettingsDraft } from './settingsForm';

const valid: SettingsDraft = { destinationDir: '/out', renameRule: 'last-word', outputWidth: 600, outputHeight: 800, jpegQuality: 92 };

describe('isSavable', () => {
  it.each([
    ['a complete copy', {}, true],
    ['no folder', { destinationDir: null }, false],
    ['width 99', { outputWidth: 99 }, false],
    ['height 99', { outputHeight: 99 }, false],
    ['width 100', { outputWidth: 100 }, true],
    ['width 100.5', { outputWidth: 100.5 }, true],
    ['width 10000', { outputWidth: 10000 }, true],
    ['width 10001', { outputWidth: 10001 }, false],
    ['height 100000', { outputHeight: 100000 }, false],
    ['an empty width', { outputWidth: null }, false],
    ['an empty height', { outputHeight: null }, false],
    ['a rule of another version', { renameRule: 'odd' }, true],
    ['an extra field', { zoom: 3 }, true],
    ['a custom framing in range, without a resolution', { framingPreset: 'custom', headPercent: 40, crownPercent: 30, printDpi: null }, true],
    ['a custom head of 91 %', { framingPreset: 'custom', headPercent: 91, crownPercent: 8 }, false],
    ['a custom crown left empty', { framingPreset: 'custom', headPercent: 60, crownPercent: null }, false],
    ['a custom resolution of 49 dpi', { framingPreset: 'custom', headPercent: 60, crownPercent: 8, printDpi: 49 }, false],
    ['a custom resolution of 300.5 dpi', { framingPreset: 'custom', headPercent: 60, crownPercent: 8, printDpi: 300.5 }, false],
    ['a named preset, whose figures are its own', { framingPreset: 'us-passport', headPercent: null }, true],
  ])('%s: %s', (_, change, expected) => {
    expect(isSavable({ ...valid, ...change } as SettingsDraft)).toBe(expected);
  });
});

describe('draftProblems', () => {
  it('names every field that keeps the save off, in the words shown beside it', () => {
    expect(draftProblems({ ...valid, destinationDir: null, outputWidth: null, outputHeight: 100000 })).toEqual({
      destinationDir: 'Choose a destination folder first',
      outputWidth: 'Width: a number of pixels from 100 to 10000',
      outputHeight: 'Height: a number of pixels from 100 to 10000',
    });
    expect(draftProblems(valid)).toEqual({});
    expect(draftProblems({ ...valid, framingPreset: 'custom', headPercent: 30, crownPercent: 1, printDpi: 9999 })).toEqual({
      headPercent: 'Head: 40 to 90 % of the height',
      crownPercent: 'Crown: 2 to 30 % below the top',
      printDpi: 'Resolution: whole dots per inch from 50 to 2400, or empty for none',
    });
  });
});

describe('sizeFromField', () => {
  it.each([
    [600, 600],
    [100.5, 100.5],
    [NaN, null],
    [Infinity, null],
  ])('%s reads as %s', (input, expected) => {
    expect(sizeFromField(input)).toBe(expected);
  });
});
