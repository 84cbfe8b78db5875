// The print sheet written beside a photo: its file's name and what the host is asked to lay out.

import type { RenderedOutput, SheetRequest } from '../host/hostBridge';
import { printSheetOf, type PrintSheetKeys } from '../settings/printSheetSettings';

/** "…/1042 sheet.jpg" beside "…/1042.jpg", and "…/1042 (2) sheet.jpg" beside "…/1042 (2).jpg". */
export function sheetPathOf(photoPath: string): string {
  return `${photoPath.replace(/\.jpg$/, '')} sheet.jpg`;
}

/**
 * The sheet of an output as it was made, under these settings: copies at the output's own
 * density, encoded at the quality set (not one a cap lowered); null without a sheet.
 */
export function sheetRequestOf(settings: PrintSheetKeys & { jpegQuality: number }, output: RenderedOutput): SheetRequest | null {
  const sheet = printSheetOf(settings);
  if (sheet === null) return null;
  return { paper: sheet.paper, gapMm: sheet.gapMm, dpi: output.dpi, quality: settings.jpegQuality };
}
