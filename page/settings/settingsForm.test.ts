import { describe, expect, it } from 'vitest';
import { isSavable, sizeFromField, type SettingsDraft } from './settingsForm';

const valid: SettingsDraft = { destinationDir: '/out', renameRule: 'last-word', outputWidth: 600, outputHeight: 800, jpegQuality: 92 };

describe('isSavable', () => {
  it.each([
    ['a complete copy', {}, true],
    ['no folder', { destinationDir: null }, false],
    ['width 99', { outputWidth: 99 }, false],
    ['height 99', { outputHeight: 99 }, false],
    ['width 100', { outputWidth: 100 }, true],
    ['width 100.5', { outputWidth: 100.5 }, true],
    ['an empty width', { outputWidth: null }, false],
    ['an empty height', { outputHeight: null }, false],
    ['a rule of another version', { renameRule: 'odd' }, true],
    ['an extra field', { zoom: 3 }, true],
  ])('%s: %s', (_, change, expected) => {
    expect(isSavable({ ...valid, ...change } as SettingsDraft)).toBe(expected);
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
