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
