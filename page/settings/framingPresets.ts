// Framing presets per document: where the head goes, the output's pixel size and its print
// resolution. The settings file keeps a preset's keys only when it is not the default, so a file
// saved with the default is the same as one from before presets existed.

import { idCardHead, type HeadRule } from '../analysis/framing';
import type { FileSizeKeys } from './fileSizeSettings';

export type FramingPresetId = 'id-card' | 'icao-passport' | 'us-passport' | 'uk-passport' | 'us-visa' | 'custom';

export interface FramingPreset {
  id: Exclude<FramingPresetId, 'custom'>;
  label: string;
  /** Crown to chin, in percent of the output height. */
  headPercent: number;
  /** Top edge to crown, in percent of the output height. */
  crownPercent: number;
  outputWidth: number;
  outputHeight: number;
  /** Dots per inch recorded in the output; null records none. */
  printDpi: number | null;
  /** The file sizes the receiving site accepts, filled in when the preset is chosen. */
  fileSize?: { minKB: number; maxKB: number };
  /**
   * The square sizes the document accepts besides its own, in pixels a side: typing one keeps the
   * preset, and a file over its cap may be made smaller down to the least of them.
   */
  squareSides?: { min: number; max: number };
}

/** The JFIF density that prints `pixels` across `millimetres`. */
const pixelsFor = (millimetres: number, dpi: number) => Math.round((millimetres / 25.4) * dpi);

export const framingPresets: readonly FramingPreset[] = [
  // The tool's own rule for staff and school cards.
  { id: 'id-card', label: 'ID card (default)', headPercent: 60, crownPercent: 8, outputWidth: 600, outputHeight: 800, printDpi: null },
  // ICAO Doc 9303 Part 3 and ICAO's "Portrait Quality" technical report: 35 × 45 mm, chin to crown
  // 70–80 % of the height. The middle of the range, with the crown 10 % below the top edge.
  {
    id: 'icao-passport',
    label: 'Passport 35 × 45 mm (ICAO)',
    headPercent: 75,
    crownPercent: 10,
    outputWidth: pixelsFor(35, 600),
    outputHeight: pixelsFor(45, 600),
    printDpi: 600,
  },
  // U.S. Department of State, travel.state.gov "Photo Requirements": 2 × 2 in (600 × 600 px at
  // 300 dpi), chin to top of head 1–1 3/8 in (50–69 %), eyes 1 1/8–1 3/8 in from the bottom
  // (56–69 %). Head 60 % with the crown at 10 % puts the eyes near 62 % from the bottom.
  { id: 'us-passport', label: 'US passport 2 × 2 in', headPercent: 60, crownPercent: 10, outputWidth: 600, outputHeight: 600, printDpi: 300 },
  // U.S. Department of State, travel.state.gov "Photo Requirements" for the DS-160 upload: a
  // square of 600 to 1200 pixels of at most 240 kB, framed as the passport photo (eyes 56–69 %
  // from the bottom); the file is kept between 54 and 240 KB.
  {
    id: 'us-visa',
    label: 'U.S. visa (DS-160)',
    headPercent: 60,
    crownPercent: 10,
    outputWidth: 600,
    outputHeight: 600,
    printDpi: 300,
    fileSize: { minKB: 54, maxKB: 240 },
    squareSides: { min: 600, max: 1200 },
  },
  // GOV.UK "Photos for passports": 45 mm high by 35 mm wide, crown to chin 29–34 mm (64–76 %).
  {
    id: 'uk-passport',
    label: 'UK passport',
    headPercent: 70,
    crownPercent: 10,
    outputWidth: pixelsFor(35, 600),
    outputHeight: pixelsFor(45, 600),
    printDpi: 600,
  },
];

export const defaultPreset = framingPresets[0];

/** What the user may type for a custom preset. */
export const headPercentRange = { min: 40, max: 90 } as const;
export const crownPercentRange = { min: 2, max: 30 } as const;
export const printDpiRange = { min: 50, max: 2400 } as const;

/** The framing part of the settings, as the settings screen and the analysis see it. */
export interface Framing {
  preset: FramingPresetId;
  headPercent: number;
  crownPercent: number;
  printDpi: number | null;
}

/** The settings keys of a framing other than the default, and the size it goes with. */
export interface FramingKeys {
  outputWidth?: number | null;
  outputHeight?: number | null;
  framingPreset?: string;
  headPercent?: number | null;
  crownPercent?: number | null;
  printDpi?: number | null;
}

const presetById = (id: unknown) => framingPresets.find((preset) => preset.id === id);
const inRange = (value: unknown, range: { min: number; max: number }): value is number =>
  typeof value === 'number' && Number.isFinite(value) && value >= range.min && value <= range.max;

/** The default's figures, which a record without framing keys has. */
const defaultFigures = { headPercent: defaultPreset.headPercent, crownPercent: defaultPreset.crownPercent, printDpi: defaultPreset.printDpi };

/**
 * The framing a settings record asks for. A named preset takes its figures from the table; a
 * custom one takes each of its own that is in range, and the default's for the others. A record
 * without a known preset has the default's figures: the default preset at the default's size, and
 * "Custom" at any other size (as saved before presets existed, or after a size was typed).
 */
export function framingOf(settings: FramingKeys): Framing {
  const named = presetById(settings.framingPreset);
  if (named) return { preset: named.id, headPercent: named.headPercent, crownPercent: named.crownPercent, printDpi: named.printDpi };
  if (settings.framingPreset !== 'custom') {
    const sized = settings.outputWidth == null || settings.outputHeight == null;
    const atDefaultSize = sized || (settings.outputWidth === defaultPreset.outputWidth && settings.outputHeight === defaultPreset.outputHeight);
    return { preset: atDefaultSize ? defaultPreset.id : 'custom', ...defaultFigures };
  }
  return {
    preset: 'custom',
    headPercent: inRange(settings.headPercent, headPercentRange) ? settings.headPercent : defaultPreset.headPercent,
    crownPercent: inRange(settings.crownPercent, crownPercentRange) ? settings.crownPercent : defaultPreset.crownPercent,
    printDpi: Number.isInteger(settings.printDpi) && inRange(settings.printDpi, printDpiRange) ? settings.printDpi : null,
  };
}

/** Where the analysis puts the head under these settings. */
export function headRuleOf(settings: FramingKeys): HeadRule {
  const framing = framingOf(settings);
  if (hasDefaultFigures(framing)) return idCardHead;
  return { headShare: framing.headPercent / 100, crownMargin: framing.crownPercent / 100 };
}

const hasDefaultFigures = (framing: Framing) =>
  framing.headPercent === defaultFigures.headPercent &&
  framing.crownPercent === defaultFigures.crownPercent &&
  framing.printDpi === defaultFigures.printDpi;

/**
 * The record with this framing's keys, or without any framing key when it has the default's
 * figures (the default preset, or "Custom" at another size only), so such settings are saved
 * exactly as before presets existed.
 */
export function withFraming<T extends FramingKeys>(settings: T, framing: Framing): T {
  const { framingPreset: _preset, headPercent: _head, crownPercent: _crown, printDpi: _dpi, ...rest } = settings;
  if (hasDefaultFigures(framing)) return rest as T;
  return { ...rest, framingPreset: framing.preset, headPercent: framing.headPercent, crownPercent: framing.crownPercent, printDpi: framing.printDpi } as T;
}

/**
 * The record made "Custom" with the figures it had, as typing a figure or a size does. The keys
 * are written even for the default's figures: a working copy must stay Custom while a figure is
 * half typed, and `withFraming` drops them again when the record is saved.
 */
export function asCustom<T extends FramingKeys>(settings: T): T {
  if (settings.framingPreset === 'custom') return settings;
  const { headPercent, crownPercent, printDpi } = framingOf(settings);
  return { ...settings, framingPreset: 'custom', headPercent, crownPercent, printDpi };
}

/** The named preset a record asks for, or null for Custom and for a record without one. */
export function namedPresetOf(settings: FramingKeys): FramingPreset | null {
  return presetById(settings.framingPreset) ?? null;
}

/** Whether the preset's document takes an output of this size. */
export function acceptsSize(preset: FramingPreset, width: unknown, height: unknown): boolean {
  if (width === preset.outputWidth && height === preset.outputHeight) return true;
  const sides = preset.squareSides;
  return sides !== undefined && typeof width === 'number' && width === height && Number.isInteger(width) && width >= sides.min && width <= sides.max;
}

/**
 * The smallest output the framing's document takes, down to which a file over its cap may be made
 * smaller in pixels; null when it takes only its own size (every preset but a square range, and
 * Custom).
 */
export function smallestOutputOf(settings: FramingKeys): { width: number; height: number } | null {
  const sides = namedPresetOf(settings)?.squareSides;
  return sides ? { width: sides.min, height: sides.min } : null;
}

/**
 * Choosing a preset fills the output size and resolution, and the file-size limits of a site
 * that sets them; limits that came with the preset chosen before go with it. Custom keeps what
 * is there.
 */
export function choosePreset<T extends FramingKeys & FileSizeKeys & { outputWidth: number | null; outputHeight: number | null }>(
  settings: T,
  id: FramingPresetId,
): T {
  const preset = presetById(id);
  if (!preset) return asCustom(settings);
  const framed = withFraming(settings, { preset: preset.id, headPercent: preset.headPercent, crownPercent: preset.crownPercent, printDpi: preset.printDpi });
  const sized = { ...framed, outputWidth: preset.outputWidth, outputHeight: preset.outputHeight };
  const before = namedPresetOf(settings)?.fileSize;
  const { minFileKB: _min, maxFileKB: _max, ...unlimited } = sized;
  if (preset.fileSize) return { ...unlimited, minFileKB: preset.fileSize.minKB, maxFileKB: preset.fileSize.maxKB } as T;
  if (before && settings.minFileKB === before.minKB && settings.maxFileKB === before.maxKB) return unlimited as T;
  return sized;
}
