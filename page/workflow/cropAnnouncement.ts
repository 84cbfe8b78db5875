// What a screen reader hears of the photo on screen: the crop view's name, and the lines the
// polite live region says when the photo or its crop changes.

import type { CropRect } from '../crop/cropRect';

/**
 * "412 × 549 px, head 60 %": the crop in whole photo pixels, its turn when it is turned ("412 ×
 * 549 px turned 12.5° clockwise"), and the head's share when known.
 */
export function cropFigures(crop: CropRect, headSpan: number | null = null): string {
  const angle = crop.angle ?? 0;
  const turn = angle === 0 ? '' : ` turned ${Math.abs(angle).toFixed(1)}° ${angle > 0 ? 'clockwise' : 'anticlockwise'}`;
  const size = `${Math.round(crop.width)} × ${Math.round(crop.height)} px${turn}`;
  if (headSpan === null || !(crop.height > 0)) return size;
  return `${size}, head ${Math.round((100 * headSpan) / crop.height)} %`;
}

/** The crop view's accessible name: "Crop of 1042.jpg: 412 × 549 px, head 60 %". */
export function cropViewLabel(fileName: string, crop: CropRect, headSpan: number | null = null): string {
  return `Crop of ${fileName}: ${cropFigures(crop, headSpan)}`;
}

/** Said when a photo comes on screen: its place in the batch, its name and its crop. */
export function photoAnnouncement(position: number, total: number, fileName: string, crop: CropRect, headSpan: number | null = null): string {
  return `Photo ${position} of ${total}, ${fileName}. Crop ${cropFigures(crop, headSpan)}.`;
}

/** Said after the crop changed on the same photo. */
export function cropAnnouncement(crop: CropRect, headSpan: number | null = null): string {
  return `Crop ${cropFigures(crop, headSpan)}.`;
}
