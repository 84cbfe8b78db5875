// What a save renders of a photo: the crop fitted to the output's shape and the output's size and
// quality, built by one function for a save and for the render made ahead of it.

import type { CropRect } from '../crop/cropRect';
import { framingOf, smallestOutputOf, type FramingKeys } from '../settings/framingPresets';
import { fileSizeLimitsOf, type FileSizeKeys, type FileSizeLimits } from '../settings/fileSizeSettings';
import type { PrintSheetKeys } from '../settings/printSheetSettings';

/** How far a crop's shape may stray from the output's before it would show as stretched. */
const aspectTolerance = 0.01;

/**
 * The crop cut down about its centre to the output's shape, so the output is never stretched; a
 * crop already of that shape (the editor keeps it so) is given back as it is.
 */
export function cropAtAspect(crop: CropRect, aspect: number): CropRect {
  const current = crop.width / crop.height;
  if (Math.abs(current / aspect - 1) <= aspectTolerance) return crop;
  if (current > aspect) {
    const width = crop.height * aspect;
    return { ...crop, x: crop.x + (crop.width - width) / 2, width };
  }
  const height = crop.width / aspect;
  return { ...crop, y: crop.y + (crop.height - height) / 2, height };
}

/**
 * The settings a save reads, at the moment it reads them; the framing keys give the print
 * resolution and the smallest size the document takes.
 */
export interface OutputSettings extends FramingKeys, FileSizeKeys, PrintSheetKeys {
  destinationDir: string | null;
  outputWidth: number;
  outputHeight: number;
  /** Percent. */
  jpegQuality: number;
}

/** What the host renders for a save: the crop at the output's shape, in whole output pixels. */
export interface OutputRequest {
  path: string;
  crop: CropRect;
  width: number;
  height: number;
  /** Percent. */
  quality: number;
  /** The print resolution the framing records in the JPEG, or null for none. */
  dpi: number | null;
  /** The file-size limits the host keeps the file within; absent for none. */
  limits?: FileSizeLimits;
  /** The smallest size the host may make a file over its cap; absent when the document takes only its own. */
  smallest?: { width: number; height: number };
}

/** The render a save of this crop of the photo file makes under these settings. */
export function outputRequestOf(path: string, crop: CropRect, settings: OutputSettings): OutputRequest {
  const { outputWidth, outputHeight, jpegQuality } = settings;
  return {
    path,
    crop: cropAtAspect(crop, outputWidth / outputHeight),
    // Whole pixels: the settings accept fractional sizes.
    width: Math.round(outputWidth),
    height: Math.round(outputHeight),
    quality: jpegQuality,
    dpi: framingOf(settings).printDpi,
    ...withLimits(settings),
  };
}

/** The limits and the smallest size, only when there are limits: without, the request is as it always was. */
function withLimits(settings: OutputSettings): Pick<OutputRequest, 'limits' | 'smallest'> {
  const limits = fileSizeLimitsOf(settings);
  if (limits === null) return {};
  const smallest = smallestOutputOf(settings);
  return smallest === null ? { limits } : { limits, smallest };
}
