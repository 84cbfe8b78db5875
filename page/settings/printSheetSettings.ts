// The print sheet for a photo lab written beside each photo: the papers offered, the gap between
// copies, and the record without the sheet's keys when there is none.

export type SheetPaper = '10x15' | '13x18' | 'a4' | 'letter';

/** The settings keys; absent for no sheet, and the gap absent for the usual 2 mm. */
export interface PrintSheetKeys {
  printSheet?: string | null;
  sheetGapMm?: number | null;
}

export interface PrintSheet {
  paper: SheetPaper;
  gapMm: number;
}

/** The papers a lab prints on, in the order offered; the host knows each by its value. */
export const sheetPapers: readonly { value: SheetPaper; label: string }[] = [
  { value: '10x15', label: '10 × 15 cm (4 × 6 in)' },
  { value: '13x18', label: '13 × 18 cm (5 × 7 in)' },
  { value: 'a4', label: 'A4' },
  { value: 'letter', label: 'US Letter' },
];

export const sheetGapRange = { min: 0, max: 5 } as const;
export const defaultSheetGapMm = 2;

const isPaper = (value: unknown): value is SheetPaper => sheetPapers.some((paper) => paper.value === value);
const isGap = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= sheetGapRange.min && value <= sheetGapRange.max;

/** The sheet a record asks for, or null for none; a gap out of range is the usual one. */
export function printSheetOf(settings: PrintSheetKeys): PrintSheet | null {
  if (!isPaper(settings.printSheet)) return null;
  return { paper: settings.printSheet, gapMm: isGap(settings.sheetGapMm) ? settings.sheetGapMm : defaultSheetGapMm };
}

/** Why the gap typed keeps "Save settings" off, or null; an empty field is the usual gap, and without a sheet the gap is not looked at. */
export function sheetGapProblem(settings: PrintSheetKeys): string | null {
  if (!isPaper(settings.printSheet) || settings.sheetGapMm == null || isGap(settings.sheetGapMm)) return null;
  return `Gap: ${sheetGapRange.min} to ${sheetGapRange.max} mm between copies`;
}

/**
 * The record with the sheet's keys only where they say something: none without a sheet, and no
 * gap for the usual 2 mm, so a file without a sheet is as it was before sheets.
 */
export function withPrintSheet<T extends PrintSheetKeys>(settings: T, sheet: PrintSheet | null): T {
  const { printSheet: _paper, sheetGapMm: _gap, ...rest } = settings;
  if (sheet === null) return rest as T;
  return { ...rest, printSheet: sheet.paper, ...(sheet.gapMm !== defaultSheetGapMm ? { sheetGapMm: sheet.gapMm } : {}) } as T;
}
