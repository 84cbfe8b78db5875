// The file-size limits a receiving site sets ("between 54 and 240 KB"): the settings keys, the
// figures the screen accepts, and the record without the keys of a limit not set.

/** The settings keys of the limits; each absent for no limit. */
export interface FileSizeKeys {
  minFileKB?: number | null;
  maxFileKB?: number | null;
}

export interface FileSizeLimits {
  minKB: number | null;
  maxKB: number | null;
}

/** What the screen accepts for either limit, in whole KB. */
export const fileSizeRange = { min: 10, max: 10000 } as const;

const isLimit = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= fileSizeRange.min && value <= fileSizeRange.max;

/**
 * The limits a record asks for, or null for none. A figure out of range is no limit, and a floor
 * above the cap leaves the floor out, so a hand-edited file never makes every save fail.
 */
export function fileSizeLimitsOf(settings: FileSizeKeys): FileSizeLimits | null {
  const maxKB = isLimit(settings.maxFileKB) ? settings.maxFileKB : null;
  let minKB = isLimit(settings.minFileKB) ? settings.minFileKB : null;
  if (minKB !== null && maxKB !== null && minKB > maxKB) minKB = null;
  return minKB === null && maxKB === null ? null : { minKB, maxKB };
}

/** Why the limits typed keep "Save settings" off, or null. */
export function fileSizeProblem(settings: FileSizeKeys): string | null {
  const { minFileKB, maxFileKB } = settings;
  const typed = [minFileKB, maxFileKB].filter((value) => value != null);
  if (!typed.every(isLimit)) return `File size: whole KB from ${fileSizeRange.min} to ${fileSizeRange.max}, or empty for no limit`;
  if (minFileKB != null && maxFileKB != null && minFileKB > maxFileKB) return 'File size: the smallest is larger than the largest';
  return null;
}

/** The record without the key of a limit left empty, so a file without limits is as it was before them. */
export function withoutEmptyLimits<T extends FileSizeKeys>(settings: T): T {
  const { minFileKB, maxFileKB, ...rest } = settings;
  return { ...rest, ...(minFileKB != null ? { minFileKB } : {}), ...(maxFileKB != null ? { maxFileKB } : {}) } as T;
}
