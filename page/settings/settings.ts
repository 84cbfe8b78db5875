// The persisted settings record, the page-wide store that holds the current one, and its
// reading and writing through the host's key-value store ("settings.json").

import { writable } from 'svelte/store';
import { storeGet, storeOpen, storeProblem, storeSave, storeSet, type StoreHandle } from '../host/hostBridge';
import type { RenameRule } from '../naming/naming';

export interface Settings {
  /** Absolute folder that receives every saved photo; null until one has been chosen. */
  destinationDir: string | null;
  renameRule: RenameRule;
  outputWidth: number;
  outputHeight: number;
  /** Percent; the encoder gets it divided by 100. */
  jpegQuality: number;
  /** A framing preset other than the default, with its figures; absent for the default. */
  framingPreset?: string;
  headPercent?: number;
  crownPercent?: number;
  printDpi?: number | null;
  /** The file-size limits in KB; each absent for no limit. */
  minFileKB?: number;
  maxFileKB?: number;
  /** The paper of the print sheet written beside each photo, and the gap between its copies in mm; absent for none and for 2 mm. */
  printSheet?: string;
  sheetGapMm?: number;
  /** The roster that names the photos, and its columns by header; absent without one. */
  rosterFile?: string;
  rosterMatchColumn?: string;
  rosterNameColumn?: string;
  /** Fields written by other versions are carried through a load and a save. */
  [extra: string]: unknown;
}

export const defaultSettings: Readonly<Settings> = Object.freeze({
  destinationDir: null,
  renameRule: 'last-word',
  outputWidth: 600,
  outputHeight: 800,
  jpegQuality: 92,
});

/** The current settings; every writer sets a new record, and each set notifies all readers. */
export const settingsStore = writable<Settings>({ ...defaultSettings });

const settingsKey = 'settings';
let opening: Promise<StoreHandle> | null = null;

/** Opens the settings file once per page life; later calls share that result, failed or not. */
export function openSettingsFile(): Promise<StoreHandle> {
  opening ??= storeOpen('settings.json', { autoSave: false });
  return opening;
}

/** The stored record laid over the defaults; stored fields win, a stored null included. */
export async function loadSettings(): Promise<Settings> {
  const store = await openSettingsFile();
  const [value, exists] = await storeGet(store, settingsKey);
  // A stored value that is not an object (a number, a text, a list) carries no fields.
  const stored = exists && isRecord(value) ? value : {};
  return { ...defaultSettings, ...stored } as Settings;
}

/**
 * What to tell the user when the settings file could not be read at start: the host kept it aside,
 * or left it where it is when it could not be read at all (a folder, a named pipe), in which case
 * nothing was moved and settings cannot be saved either.
 */
export async function settingsFileProblem(): Promise<{ message: string; canSave: boolean } | null> {
  const problem = await storeProblem(await openSettingsFile());
  if (problem === null) return null;
  if (!problem.writable) {
    const reason = problem.reason ? ` (${problem.reason})` : '';
    return {
      message: `Your settings file could not be read${reason}; your settings will not be saved this time.`,
      canSave: false,
    };
  }
  return { message: `Your settings file could not be read; it was kept as ${problem.keptAs}.`, canSave: true };
}

/** Replaces the stored record and writes the file; resolves once it is written. */
export async function saveSettings(settings: Settings): Promise<void> {
  const store = await openSettingsFile();
  await storeSet(store, settingsKey, settings);
  await storeSave(store);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
