// The rules of the settings screen's working copy: the naming choices it offers and when the
// copy may be saved.

import type { RenameRule } from '../naming/naming';
import { acceptsSize, asCustom, crownPercentRange, framingOf, headPercentRange, namedPresetOf, printDpiRange, withFraming } from './framingPresets';
import { fileSizeProblem, withoutEmptyLimits } from './fileSizeSettings';
import { printSheetOf, sheetGapProblem, withPrintSheet } from './printSheetSettings';
import type { Settings } from './settings';

/** The working copy: a number field that is empty or unreadable holds null. */
export type SettingsDraft = Omit<
  Settings,
  'outputWidth' | 'outputHeight' | 'headPercent' | 'crownPercent' | 'minFileKB' | 'maxFileKB' | 'sheetGapMm'
> & {
  outputWidth: number | null;
  outputHeight: number | null;
  headPercent?: number | null;
  crownPercent?: number | null;
  minFileKB?: number | null;
  maxFileKB?: number | null;
  sheetGapMm?: number | null;
};

export const renameRuleChoices: readonly { value: RenameRule; label: string; hint: string }[] = [
  { value: 'last-word', label: 'Keep last word', hint: 'MARIO ROSSI 12345678 → 12345678' },
  { value: 'first-word', label: 'Keep first word', hint: '12345678 MARIO ROSSI → 12345678' },
  { value: 'whole-name', label: 'Keep whole name', hint: 'file name stays as it is' },
];

export const minimumSize = 100;
/** Larger outputs cannot be drawn by the engine, so every save would fail. */
export const maximumSize = 10000;

/** Why each field keeps "Save settings" off, beside the field; a field without a problem is absent. */
export interface DraftProblems {
  destinationDir?: string;
  outputWidth?: string;
  outputHeight?: string;
  headPercent?: string;
  crownPercent?: string;
  printDpi?: string;
  /** A preset whose document takes a range of sizes, and a size typed outside it. */
  outputSize?: string;
  fileSize?: string;
  sheetGapMm?: string;
}

export function draftProblems(draft: SettingsDraft): DraftProblems {
  const problems: DraftProblems = {};
  if (draft.destinationDir === null) problems.destinationDir = 'Choose a destination folder first';
  if (!isSize(draft.outputWidth)) problems.outputWidth = `Width: a number of pixels from ${minimumSize} to ${maximumSize}`;
  if (!isSize(draft.outputHeight)) problems.outputHeight = `Height: a number of pixels from ${minimumSize} to ${maximumSize}`;
  const preset = namedPresetOf(draft);
  if (preset?.squareSides && isSize(draft.outputWidth) && isSize(draft.outputHeight) && !acceptsSize(preset, draft.outputWidth, draft.outputHeight)) {
    const { min, max } = preset.squareSides;
    problems.outputSize = `${preset.label} takes a square of ${min} to ${max} pixels; choose Custom for another size`;
  }
  const fileSize = fileSizeProblem(draft);
  if (fileSize) problems.fileSize = fileSize;
  const gap = sheetGapProblem(draft);
  if (gap) problems.sheetGapMm = gap;
  // A named preset brings its own figures; only a custom one can hold a figure out of range.
  if (draft.framingPreset === 'custom') {
    const { headPercent, crownPercent, printDpi } = draft;
    if (!within(headPercent, headPercentRange)) problems.headPercent = `Head: ${headPercentRange.min} to ${headPercentRange.max} % of the height`;
    if (!within(crownPercent, crownPercentRange)) problems.crownPercent = `Crown: ${crownPercentRange.min} to ${crownPercentRange.max} % below the top`;
    if (printDpi != null && !(Number.isInteger(printDpi) && within(printDpi, printDpiRange))) {
      problems.printDpi = `Resolution: whole dots per inch from ${printDpiRange.min} to ${printDpiRange.max}, or empty for none`;
    }
  }
  return problems;
}

/** A chosen folder and both sizes from 100 to 10000; the quality slider keeps itself in range. */
export function isSavable(draft: SettingsDraft): draft is Settings {
  return Object.keys(draftProblems(draft)).length === 0;
}

function within(value: unknown, range: { min: number; max: number }): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value >= range.min && value <= range.max;
}

function isSize(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value >= minimumSize && value <= maximumSize;
}

/** The number a size field holds, or null when it is empty or not a number. */
export function sizeFromField(valueAsNumber: number): number | null {
  return Number.isFinite(valueAsNumber) ? valueAsNumber : null;
}

/**
 * The working copy after a framing figure or an output size was typed: the framing is Custom from
 * then on, except for a size typed on a preset whose document takes a range of sizes.
 */
export function withTypedFigure(draft: SettingsDraft, change: Partial<SettingsDraft>): SettingsDraft {
  const onlySize = Object.keys(change).every((key) => key === 'outputWidth' || key === 'outputHeight');
  if (onlySize && namedPresetOf(draft)?.squareSides) return { ...draft, ...change };
  return { ...asCustom(draft), ...change };
}

/**
 * The record "Save settings" stores for a savable copy: a preset's figures from the table, and no
 * framing key at all for the default's figures; no key for a limit or a sheet not set, and none
 * for the usual gap; so such a file reads as it did before these settings.
 */
export function settingsOfDraft(draft: Settings): Settings {
  return withoutEmptyLimits(withPrintSheet(withFraming(draft, framingOf(draft)), printSheetOf(draft)));
}
