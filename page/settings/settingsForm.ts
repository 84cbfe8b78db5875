// The rules of the settings screen's working copy: the naming choices it offers and when the
// copy may be saved.

import type { RenameRule } from '../workflow/naming';
import type { Settings } from './settings';

/** The working copy: a size field that is empty or unreadable holds null. */
export type SettingsDraft = Omit<Settings, 'outputWidth' | 'outputHeight'> & {
  outputWidth: number | null;
  outputHeight: number | null;
};

export const renameRuleChoices: readonly { value: RenameRule; label: string; hint: string }[] = [
  { value: 'last-word', label: 'Keep last word', hint: 'MARIO ROSSI 12345678 → 12345678' },
  { value: 'first-word', label: 'Keep first word', hint: '12345678 MARIO ROSSI → 12345678' },
  { value: 'whole-name', label: 'Keep whole name', hint: 'file name stays as it is' },
];

export const minimumSize = 100;

/** A chosen folder and both sizes of at least 100; the quality slider keeps itself in range. */
export function isSavable(draft: SettingsDraft): draft is Settings {
  return draft.destinationDir !== null && isSize(draft.outputWidth) && isSize(draft.outputHeight);
}

function isSize(value: unknown): boolean {
  return typeof value === 'number' && Number.isFinite(value) && value >= minimumSize;
}

/** The number a size field holds, or null when it is empty or not a number. */
export function sizeFromField(valueAsNumber: number): number | null {
  return Number.isFinite(valueAsNumber) ? valueAsNumber : null;
}
