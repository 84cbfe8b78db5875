import { describe, expect, it } from 'vitest';
import { idCardHead } from '../analysis/framing';
import { choosePreset, framingOf, framingPresets, headRuleOf, smallestOutputOf, withFraming } from './framingPresets';
import { defaultSettings } from './settings';

describe('framing presets', () => {
  it.each([
    // id, head %, crown %, width, height, dpi
    ['id-card', 60, 8, 600, 800, null],
    ['icao-passport', 75, 10, 827, 1063, 600],
    ['us-passport', 60, 10, 600, 600, 300],
    ['uk-passport', 70, 10, 827, 1063, 600],
    ['us-visa', 60, 10, 600, 600, 300],
  ])('%s: head %i %, crown %i %, %i × %i px, %s dpi', (id, head, crown, width, height, dpi) => {
    const preset = framingPresets.find((p) => p.id === id)!;
    expect(preset).toMatchObject({ headPercent: head, crownPercent: crown, outputWidth: width, outputHeight: height, printDpi: dpi });
  });

  it.each([
    // The published ranges each figure must sit in: head and eyes in % of the height.
    ['icao-passport', [70, 80], 35 / 45],
    ['us-passport', [50, 69], 1],
    ['us-visa', [50, 69], 1],
    ['uk-passport', [29 / 0.45, 34 / 0.45], 35 / 45],
  ])('%s keeps its head inside the published range and its document shape', (id, [low, high], shape) => {
    const preset = framingPresets.find((p) => p.id === id)!;
    expect(preset.headPercent).toBeGreaterThanOrEqual(low);
    expect(preset.headPercent).toBeLessThanOrEqual(high);
    expect(preset.outputWidth / preset.outputHeight).toBeCloseTo(shape, 2);
  });

  it.each(['us-passport', 'us-visa'])('%s puts the eyes 56–69 % from the bottom for a face whose eyes sit halfway down the head', (id) => {
    const us = framingPresets.find((p) => p.id === id)!;
    const eyesFromTop = us.crownPercent + us.headPercent * 0.5;
    expect(100 - eyesFromTop).toBeGreaterThanOrEqual(56);
    expect(100 - eyesFromTop).toBeLessThanOrEqual(69);
  });
});

describe('framingOf', () => {
  it.each([
    ['no framing keys: the default', {}, { preset: 'id-card', headPercent: 60, crownPercent: 8, printDpi: null }],
    ['no framing keys at the default size: the default', { outputWidth: 600, outputHeight: 800 }, { preset: 'id-card', headPercent: 60, crownPercent: 8, printDpi: null }],
    ['no framing keys at another size: custom with the default figures', { outputWidth: 413, outputHeight: 531 }, { preset: 'custom', headPercent: 60, crownPercent: 8, printDpi: null }],
    ['an unknown preset: the default', { framingPreset: 'visa-xyz', headPercent: 50 }, { preset: 'id-card', headPercent: 60, crownPercent: 8, printDpi: null }],
    ['a named preset: its figures, whatever is stored', { framingPreset: 'us-passport', headPercent: 80, printDpi: 72 }, { preset: 'us-passport', headPercent: 60, crownPercent: 10, printDpi: 300 }],
    ['a custom framing in range', { framingPreset: 'custom', headPercent: 50, crownPercent: 12, printDpi: 400 }, { preset: 'custom', headPercent: 50, crownPercent: 12, printDpi: 400 }],
    [
      'a custom framing out of range or of the wrong kind: the default for each such figure',
      { framingPreset: 'custom', headPercent: 95, crownPercent: '12', printDpi: 300.5 },
      { preset: 'custom', headPercent: 60, crownPercent: 8, printDpi: null },
    ],
  ])('%s', (_name, stored, expected) => {
    expect(framingOf(stored as never)).toEqual(expected);
  });

  it('gives the very ID-card rule for the default and shares for the others', () => {
    expect(headRuleOf({})).toBe(idCardHead);
    expect(headRuleOf({ framingPreset: 'icao-passport' })).toEqual({ headShare: 0.75, crownMargin: 0.1 });
  });
});

describe('framing in the settings record', () => {
  const saved = { ...defaultSettings, destinationDir: '/out', futureField: 'kept' };

  it('leaves no framing key for the default, so the record is what it was before presets', () => {
    const framed = withFraming({ ...saved, framingPreset: 'custom', headPercent: 50, crownPercent: 5, printDpi: 300 }, framingOf({}));
    expect(framed).toEqual(saved);
    expect(JSON.stringify(framed)).toBe(JSON.stringify(saved));
  });

  it('writes no framing key for a custom size with the default figures, as before presets', () => {
    const resized = { ...saved, outputWidth: 413, outputHeight: 531 };
    expect(withFraming(resized, { preset: 'custom', headPercent: 60, crownPercent: 8, printDpi: null })).toEqual(resized);
    expect(withFraming(resized, { preset: 'custom', headPercent: 60, crownPercent: 8, printDpi: 300 })).toMatchObject({ framingPreset: 'custom', printDpi: 300 });
  });

  it('chooses a preset by filling the size and resolution, and keeps the other fields', () => {
    expect(choosePreset(saved, 'icao-passport')).toEqual({
      ...saved,
      outputWidth: 827,
      outputHeight: 1063,
      framingPreset: 'icao-passport',
      headPercent: 75,
      crownPercent: 10,
      printDpi: 600,
    });
    expect(choosePreset(choosePreset(saved, 'icao-passport'), 'id-card')).toEqual(saved);
  });

  it('fills the file-size limits of the DS-160 upload, takes them away with the preset, and keeps limits of your own', () => {
    const visa = choosePreset(saved, 'us-visa');
    expect(visa).toEqual({ ...saved, outputWidth: 600, outputHeight: 600, framingPreset: 'us-visa', headPercent: 60, crownPercent: 10, printDpi: 300, minFileKB: 54, maxFileKB: 240 });
    expect(choosePreset(visa, 'icao-passport')).toEqual(choosePreset(saved, 'icao-passport'));
    expect(choosePreset(choosePreset(visa, 'id-card'), 'id-card')).toEqual(saved);
    // Typed over, they are the user's own.
    expect(choosePreset({ ...visa, maxFileKB: 200 }, 'uk-passport')).toMatchObject({ minFileKB: 54, maxFileKB: 200 });
    expect(choosePreset({ ...saved, maxFileKB: 100 }, 'icao-passport')).toMatchObject({ maxFileKB: 100 });
    expect(choosePreset(visa, 'custom')).toMatchObject({ framingPreset: 'custom', minFileKB: 54, maxFileKB: 240 });
  });

  it('takes the DS-160 upload down to 600 × 600 at the least, and every other framing at its own size only', () => {
    expect(smallestOutputOf({ framingPreset: 'us-visa' })).toEqual({ width: 600, height: 600 });
    for (const framingPreset of [undefined, 'id-card', 'us-passport', 'custom']) expect(smallestOutputOf({ framingPreset })).toBeNull();
  });

  it('turns a preset into Custom with its figures and size kept', () => {
    expect(choosePreset(choosePreset(saved, 'us-passport'), 'custom')).toEqual({
      ...saved,
      outputWidth: 600,
      outputHeight: 600,
      framingPreset: 'custom',
      headPercent: 60,
      crownPercent: 10,
      printDpi: 300,
    });
  });
});
