import { describe, expect, it } from 'vitest';
import { choosePreset, framingOf, headRuleOf, type FramingPresetId } from './framingPresets';
import { defaultSettings, type Settings } from './settings';
import { draftProblems, isSavable, settingsOfDraft, sizeFromField, withTypedFigure, type SettingsDraft } from './settingsForm';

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

/** The working copy after each key typed into a field, from an emptied field on: "", "4", "45". */
function typeKeys(draft: SettingsDraft, field: 'headPercent' | 'crownPercent' | 'printDpi' | 'outputWidth' | 'outputHeight', text: string) {
  const copies: SettingsDraft[] = [];
  for (let end = 0; end <= text.length; end++) {
    const typed = text.slice(0, end);
    draft = withTypedFigure(draft, { [field]: sizeFromField(typed === '' ? NaN : Number(typed)) });
    copies.push(draft);
  }
  return copies;
}

describe('typing framing figures', () => {
  const saved: Settings = { ...defaultSettings, destinationDir: '/out' };
  const presets: FramingPresetId[] = ['id-card', 'icao-passport', 'us-passport', 'uk-passport', 'custom'];

  it.each(presets)('from %s, head 45, top 20 and 300 dpi typed key by key are kept, custom, and saved', (id) => {
    let draft: SettingsDraft = choosePreset(saved, id);
    const steps = [...typeKeys(draft, 'headPercent', '45')];
    draft = steps.at(-1)!;
    steps.push(...typeKeys(draft, 'crownPercent', '20'));
    draft = steps.at(-1)!;
    steps.push(...typeKeys(draft, 'printDpi', '300'));
    draft = steps.at(-1)!;
    for (const step of steps) expect(framingOf(step).preset).toBe('custom');
    // An emptied head or top, "4", "3" and "30" dpi are out of range: flagged, and the save is off.
    // An emptied resolution is none, and "2" % is a top in range.
    expect(steps.map((step) => Object.keys(draftProblems(step)))).toEqual([
      ['headPercent'], ['headPercent'], [],
      ['crownPercent'], [], [],
      [], ['printDpi'], ['printDpi'], [],
    ]);
    expect(steps.map((step) => isSavable(step))).toEqual([false, false, true, false, true, true, true, false, false, true]);
    const record = settingsOfDraft(draft as Settings);
    expect(record).toEqual({ ...saved, outputWidth: record.outputWidth, outputHeight: record.outputHeight, framingPreset: 'custom', headPercent: 45, crownPercent: 20, printDpi: 300 });
    expect(headRuleOf(record)).toEqual({ headShare: 0.45, crownMargin: 0.2 });
  });

  it.each([
    ['a figure typed back to the default', 'headPercent', '60'],
    ['a width typed as the ID card has it', 'outputWidth', '600'],
    ['a height typed as the ID card has it', 'outputHeight', '800'],
  ] as const)('saves the default record unchanged after %s', (_, field, text) => {
    const steps = typeKeys(saved, field, text);
    expect(framingOf(steps[0]).preset).toBe('custom');
    const record = settingsOfDraft(steps.at(-1)! as Settings);
    expect(JSON.stringify(record)).toBe(JSON.stringify(saved));
  });

  it('keeps the figures of a named preset whatever the copy holds, and saves a resolution of none', () => {
    expect(settingsOfDraft({ ...saved, framingPreset: 'us-passport', headPercent: 99 } as Settings)).toMatchObject({ headPercent: 60, printDpi: 300 });
    const noDpi = typeKeys(choosePreset(saved, 'us-passport'), 'printDpi', '').at(-1)!;
    expect(settingsOfDraft(noDpi as Settings)).toMatchObject({ framingPreset: 'custom', headPercent: 60, crownPercent: 10, printDpi: null });
  });
});

describe('typing a size for the DS-160 upload', () => {
  const saved: Settings = { ...defaultSettings, destinationDir: '/out' };

  it('keeps the preset through 1200 × 1200 typed key by key, flags the sizes it does not take, and saves it', () => {
    let draft: SettingsDraft = choosePreset(saved, 'us-visa');
    const steps = typeKeys(draft, 'outputWidth', '1200');
    draft = steps.at(-1)!;
    steps.push(...typeKeys(draft, 'outputHeight', '1200'));
    draft = steps.at(-1)!;
    for (const step of steps) expect(framingOf(step).preset).toBe('us-visa');
    const sizeProblem = 'U.S. visa (DS-160) takes a square of 600 to 1200 pixels; choose Custom for another size';
    // "", "1", "12" are no size at all; 120 is one, but not square; 1200 × 600 is not square.
    expect(steps.map((step) => draftProblems(step).outputSize ?? draftProblems(step).outputWidth ?? draftProblems(step).outputHeight ?? null)).toEqual([
      'Width: a number of pixels from 100 to 10000',
      'Width: a number of pixels from 100 to 10000',
      'Width: a number of pixels from 100 to 10000',
      sizeProblem,
      sizeProblem,
      'Height: a number of pixels from 100 to 10000',
      'Height: a number of pixels from 100 to 10000',
      'Height: a number of pixels from 100 to 10000',
      sizeProblem,
      null,
    ]);
    expect(settingsOfDraft(draft as Settings)).toEqual({
      ...saved,
      outputWidth: 1200,
      outputHeight: 1200,
      framingPreset: 'us-visa',
      headPercent: 60,
      crownPercent: 10,
      printDpi: 300,
      minFileKB: 54,
      maxFileKB: 240,
    });
  });

  it.each([
    ['a square of 599', 599, 599, false],
    ['a square of 1201', 1201, 1201, false],
    ['800 × 1000', 800, 1000, false],
    ['a square of 900', 900, 900, true],
  ])('takes %s: %s', (_case, width, height, takes) => {
    const draft = withTypedFigure(choosePreset(saved, 'us-visa'), { outputWidth: width, outputHeight: height });
    expect(isSavable(draft)).toBe(takes);
  });

  it('still makes a size typed on another preset Custom', () => {
    expect(framingOf(withTypedFigure(choosePreset(saved, 'us-passport'), { outputWidth: 900 })).preset).toBe('custom');
  });
});

describe('the output settings of the record', () => {
  const saved: Settings = { ...defaultSettings, destinationDir: '/out' };

  it('saves the record of a user who set no sheet and no limit byte for byte as before', () => {
    const touched = { ...saved, printSheet: undefined, sheetGapMm: 3, minFileKB: null, maxFileKB: null } as SettingsDraft;
    expect(isSavable(touched)).toBe(true);
    expect(JSON.stringify(settingsOfDraft(touched as Settings))).toBe(JSON.stringify(saved));
  });

  it('saves a sheet, its gap when it is not the usual one, and the limits set', () => {
    const draft = { ...saved, printSheet: '10x15', sheetGapMm: 2, minFileKB: null, maxFileKB: 500 } as SettingsDraft;
    expect(settingsOfDraft(draft as Settings)).toEqual({ ...saved, printSheet: '10x15', maxFileKB: 500 });
    expect(settingsOfDraft({ ...draft, sheetGapMm: 0 } as Settings)).toMatchObject({ printSheet: '10x15', sheetGapMm: 0 });
  });

  it.each([
    ['a cap of 5 KB', { maxFileKB: 5 }, 'fileSize'],
    ['a floor above the cap', { minFileKB: 300, maxFileKB: 200 }, 'fileSize'],
    ['a gap of 6 mm on a sheet', { printSheet: 'a4', sheetGapMm: 6 }, 'sheetGapMm'],
  ])('keeps the save off for %s, and says why beside the field', (_case, change, field) => {
    const draft = { ...saved, ...change } as SettingsDraft;
    expect(Object.keys(draftProblems(draft))).toEqual([field]);
    expect(isSavable(draft)).toBe(false);
  });
});
