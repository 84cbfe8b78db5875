import { describe, expect, it } from 'vitest';
import { printSheetOf, sheetGapProblem, sheetPapers, withPrintSheet, type PrintSheet, type PrintSheetKeys } from './printSheetSettings';

describe('the print sheet a record asks for', () => {
  it.each([
    ['no key: none', {}, null],
    ['an unknown paper: none', { printSheet: 'legal' }, null],
    ['a paper: the usual 2 mm gap', { printSheet: '10x15' }, { paper: '10x15', gapMm: 2 }],
    ['a paper and a gap', { printSheet: 'a4', sheetGapMm: 0 }, { paper: 'a4', gapMm: 0 }],
    ['a gap out of range: the usual one', { printSheet: 'letter', sheetGapMm: 7 }, { paper: 'letter', gapMm: 2 }],
    ['a gap without a paper: none', { sheetGapMm: 3 }, null],
  ])('%s', (_case, settings, expected) => {
    expect(printSheetOf(settings)).toEqual(expected);
  });

  it('offers the lab papers in order, each known to the host by its key', () => {
    expect(sheetPapers.map((paper) => `${paper.value}: ${paper.label}`)).toEqual([
      '10x15: 10 × 15 cm (4 × 6 in)',
      '13x18: 13 × 18 cm (5 × 7 in)',
      'a4: A4',
      'letter: US Letter',
    ]);
  });
});

describe('the sheet in the saved record', () => {
  const saved: PrintSheetKeys & { destinationDir: string; zoom: number } = { destinationDir: '/out', zoom: 3 };

  it.each<[string, PrintSheetKeys & { destinationDir: string }, PrintSheet | null, object]>([
    ['no sheet leaves no key, a gap typed before included', { ...saved, printSheet: undefined, sheetGapMm: 4 }, null, saved],
    ['the usual gap is not written', { ...saved, sheetGapMm: 2 }, { paper: '13x18', gapMm: 2 }, { ...saved, printSheet: '13x18' }],
    ['another gap is', saved, { paper: 'a4', gapMm: 0.5 }, { ...saved, printSheet: 'a4', sheetGapMm: 0.5 }],
  ])('%s', (_case, settings, sheet, expected) => {
    const record = withPrintSheet(settings, sheet);
    expect(record).toEqual(expected);
    expect(JSON.stringify(record)).toBe(JSON.stringify(expected));
  });

  it.each([
    ['a gap of 5 mm', { printSheet: '10x15', sheetGapMm: 5 }, null],
    ['an emptied gap, which is the usual one', { printSheet: '10x15', sheetGapMm: null }, null],
    ['a gap of 5.5 mm', { printSheet: '10x15', sheetGapMm: 5.5 }, 'Gap: 0 to 5 mm between copies'],
    ['a gap below 0', { printSheet: '10x15', sheetGapMm: -1 }, 'Gap: 0 to 5 mm between copies'],
    ['any gap without a sheet', { sheetGapMm: 9 }, null],
  ])('flags %s as it should', (_case, settings, problem) => {
    expect(sheetGapProblem(settings)).toBe(problem);
  });
});
