// The checks of an ID picture against the face-image quality rules, each a value, its limit and a
// verdict with the chip's text and advice. Pure and cheap: the photo's facts are measured once
// (photoFacts.ts); a crop only decides which background cells count and what the output enlarges.

import type { CropRect } from '../crop/cropRect';
import type { BackgroundGrid, PhotoFacts } from './photoFacts';

export type PhotoCheckKind =
  | 'resolution'
  | 'eyes-open'
  | 'mouth-closed'
  | 'head-pose'
  | 'one-face'
  | 'even-light'
  | 'bright-face'
  | 'dark-face'
  | 'face-brightness'
  | 'natural-colour'
  | 'plain-background'
  | 'light-background';

export interface PhotoCheck {
  kind: PhotoCheckKind;
  /** The measured value, in the unit the advice names. */
  value: number;
  /** The limit the value is held against (for a range, the bound it is nearer to). */
  threshold: number;
  passed: boolean;
  /** The chip's text when the check fails. */
  label: string;
  /** The tooltip: the value, the limit, and what to do. */
  advice: string;
}

/** Eye centres closer than this in the source photo hold too little detail for an ID picture. */
export const minEyeDistance = 90;
/** A smaller eyelid opening, as a share of eyes-to-chin, reads as closed (the measure's midpoint, 0.02). */
export const minEyeOpening = 0.02;
/** A larger inner-lip gap, as a share of eyes-to-chin, reads as an open mouth (the measure's midpoint, 0.2). */
export const maxMouthOpening = 0.2;
/** A head turned, nodded or tilted further than this is not frontal enough. */
export const maxPoseDegrees = 8;
/** A second face with more than this share of the chosen face's box area is a second person in the picture. */
export const maxOtherFaceShare = 0.5;
/** The cheeks' histogram overlap is scored 100 × overlap^0.3; below this score the light is uneven. */
export const minEvenLightScore = 80;
/** More than this share of the face at luminance ≥ 247 is burnt out (the measure's score falls to 50 there). */
export const maxBrightShare = 0.01;
/**
 * More than this share of the face at luminance ≤ 25 (linear, so sRGB below about 90) is too dark,
 * where the measure's score halves. Brows, pupils and shadows stay far below it, and so does dark
 * skin in a well-exposed photo (up to 75 % on the portraits).
 */
export const maxDarkShare = 0.9;
/**
 * The face's mean linear luminance outside this range is too dark or too bright. The upper bound
 * is the measure's midpoint; its lower one (0.2) would call well-exposed dark skin underexposed
 * (0.08–0.17 on the portraits, where a light-skinned face darkened by gamma 1.8 still reads 0.10–0.25),
 * so only a face darker than any of them fails.
 */
export const faceLuminanceRange = { min: 0.05, max: 0.8 } as const;
/** The cheeks' CIELAB a and b should lie in these ranges; a distance beyond the limit looks unnatural. */
export const naturalA = { min: 5, max: 25 } as const;
export const naturalB = { min: 5, max: 35 } as const;
export const maxColourDistance = 10;
/**
 * The background's mean luma gradient, on the grid's scale, above which it is busy: set on the
 * labelled portraits, where plain backdrops stay below 65 and flags, shelves and panelling rise above 80.
 */
export const maxBackgroundGradient = 80;
/** A background darker than this share of the face's luminance is not the light backdrop ID rules ask for. */
export const minBackgroundLightness = 0.5;
/** Fewer background pixels than this in the crop (grid pixels, a quarter of an eye distance squared) cannot be judged. */
export const minBackgroundPixels = 400;

const percent = (share: number, digits = 0) => `${(100 * share).toFixed(digits)} %`;
const degrees = (angle: number) => `${Math.round(Math.abs(angle))}°`;

/** The distance of the cheeks' colour from the natural skin range; 100 for a green or blue cast. */
export function colourDistance(a: number, b: number): number {
  if (a < 0 || b < 0) return 100;
  const da = Math.max(0, naturalA.min - a, a - naturalA.max);
  const db = Math.max(0, naturalB.min - b, b - naturalB.max);
  return Math.hypot(da, db);
}

/** The cheeks' histogram overlap as the score of 0–100 it is judged by. */
export function evenLightScore(overlap: number): number {
  return Math.round(100 * Math.max(0, overlap) ** 0.3);
}

/** Background pixels, their summed gradient and luminance inside a crop, cells counted by their share in it. */
export function backgroundInCrop(grid: BackgroundGrid, crop: CropRect): { count: number; gradient: number; luminance: number } {
  let count = 0;
  let gradient = 0;
  let luminance = 0;
  const firstColumn = Math.max(0, Math.floor((crop.x - grid.x) / grid.cellSide));
  const lastColumn = Math.min(grid.columns - 1, Math.floor((crop.x + crop.width - grid.x) / grid.cellSide));
  const firstRow = Math.max(0, Math.floor((crop.y - grid.y) / grid.cellSide));
  const lastRow = Math.min(grid.rows - 1, Math.floor((crop.y + crop.height - grid.y) / grid.cellSide));
  for (let row = firstRow; row <= lastRow; row++) {
    const top = grid.y + row * grid.cellSide;
    const bottom = Math.min(top + grid.cellSide, grid.y + grid.height);
    const overlapY = Math.min(bottom, crop.y + crop.height) - Math.max(top, crop.y);
    if (overlapY <= 0) continue;
    for (let column = firstColumn; column <= lastColumn; column++) {
      const left = grid.x + column * grid.cellSide;
      const right = Math.min(left + grid.cellSide, grid.x + grid.width);
      const overlapX = Math.min(right, crop.x + crop.width) - Math.max(left, crop.x);
      if (overlapX <= 0) continue;
      const share = (overlapX * overlapY) / ((right - left) * (bottom - top));
      const cell = row * grid.columns + column;
      count += share * grid.counts[cell];
      gradient += share * grid.gradientSums[cell];
      luminance += share * grid.luminanceSums[cell];
    }
  }
  return { count, gradient, luminance };
}

/**
 * The checks for a crop of a photo written at the output size, in a fixed order; none without
 * facts (no face was found). The background checks are left out when the crop holds too little
 * background to judge, or there was no mask.
 */
export function photoChecks(facts: PhotoFacts | null, crop: CropRect, output: { width: number; height: number }): PhotoCheck[] {
  if (facts === null) return [];
  const checks: PhotoCheck[] = [];
  const add = (kind: PhotoCheckKind, value: number, threshold: number, passed: boolean, label: string, advice: string) =>
    checks.push({ kind, value, threshold, passed, label, advice });

  const cropWidth = Math.round(crop.width);
  const cropHeight = Math.round(crop.height);
  const outWidth = Math.round(output.width);
  const outHeight = Math.round(output.height);
  const enlarged = cropWidth < outWidth || cropHeight < outHeight;
  const eyes = Math.round(facts.eyeDistance);
  add(
    'resolution',
    facts.eyeDistance,
    minEyeDistance,
    facts.eyeDistance >= minEyeDistance,
    'Low resolution',
    `The eyes are ${eyes} px apart; ID rules ask for ${minEyeDistance}.${facts.eyeDistance >= minEyeDistance ? '' : ' Use a larger photo.'} ` +
      `The crop is ${cropWidth} × ${cropHeight} px for an output of ${outWidth} × ${outHeight}` +
      (enlarged ? ', so it will be enlarged and look soft.' : '.'),
  );

  add(
    'eyes-open',
    facts.eyeOpening,
    minEyeOpening,
    facts.eyeOpening >= minEyeOpening,
    'Eyes closed?',
    `The less open eye is open ${percent(facts.eyeOpening, 1)} of the eyes-to-chin distance; below ${percent(minEyeOpening)} it reads as closed. An ID picture needs both eyes open.`,
  );

  add(
    'mouth-closed',
    facts.mouthOpening,
    maxMouthOpening,
    facts.mouthOpening <= maxMouthOpening,
    'Mouth open',
    `The lips are ${percent(facts.mouthOpening)} of the eyes-to-chin distance apart; above ${percent(maxMouthOpening)} the mouth reads as open. Use a photo with the mouth closed.`,
  );

  // The tilt that shows in the output: a turned crop takes its own angle off.
  const roll = facts.rollDegrees - (crop.angle ?? 0);
  const angles = [facts.yawDegrees, facts.pitchDegrees, roll].filter((angle): angle is number => angle !== null);
  const worstAngle = Math.max(...angles.map(Math.abs));
  const poseParts = [
    facts.yawDegrees === null ? null : `turned ${degrees(facts.yawDegrees)}`,
    facts.pitchDegrees === null ? null : `nodded ${degrees(facts.pitchDegrees)}`,
    `tilted ${degrees(roll)}`,
  ].filter((part) => part !== null);
  add(
    'head-pose',
    worstAngle,
    maxPoseDegrees,
    worstAngle <= maxPoseDegrees,
    'Head turned',
    `The head is ${poseParts.join(', ')}; ID rules allow ${maxPoseDegrees}° each way. The person should face the camera squarely.`,
  );

  add(
    'one-face',
    facts.otherFaceShare,
    maxOtherFaceShare,
    facts.otherFaceShare <= maxOtherFaceShare,
    'More than one face',
    facts.otherFaceShare === 0
      ? 'Only one face is in the photo.'
      : `Another face in the photo is ${percent(facts.otherFaceShare)} the size of this one; above ${percent(maxOtherFaceShare)} it counts as a second person. Check that the crop holds the right one.`,
  );

  const lightScore = evenLightScore(facts.cheekOverlap);
  add(
    'even-light',
    lightScore,
    minEvenLightScore,
    lightScore >= minEvenLightScore,
    'Uneven light',
    `The two cheeks' brightness matches with a score of ${lightScore} of 100; below ${minEvenLightScore} the light is uneven. Light the face evenly from the front.`,
  );

  const exposure = 'Over- or underexposed';
  add(
    'bright-face',
    facts.brightShare,
    maxBrightShare,
    facts.brightShare <= maxBrightShare,
    exposure,
    `${percent(facts.brightShare, 1)} of the face is burnt out to white; more than ${percent(maxBrightShare)} is overexposed. Use a photo taken with less light.`,
  );
  add(
    'dark-face',
    facts.darkShare,
    maxDarkShare,
    facts.darkShare <= maxDarkShare,
    exposure,
    `${percent(facts.darkShare)} of the face is nearly black; more than ${percent(maxDarkShare)} is underexposed. Use a photo taken with more light.`,
  );
  const { min, max } = faceLuminanceRange;
  const brightness = facts.meanLuminance;
  add(
    'face-brightness',
    brightness,
    brightness < (min + max) / 2 ? min : max,
    brightness >= min && brightness <= max,
    exposure,
    `The face's mean brightness is ${brightness.toFixed(2)}; ${min} to ${max} is right.${brightness < min ? ' Use a brighter photo.' : brightness > max ? ' Use a darker photo.' : ''}`,
  );

  const colour = colourDistance(facts.cheekA, facts.cheekB);
  add(
    'natural-colour',
    colour,
    maxColourDistance,
    colour <= maxColourDistance,
    'Unnatural colour',
    `The skin's colour (CIELAB a ${Math.round(facts.cheekA)}, b ${Math.round(facts.cheekB)}) is ${Math.round(colour)} from the natural range (a ${naturalA.min}–${naturalA.max}, b ${naturalB.min}–${naturalB.max}); beyond ${maxColourDistance} it looks unnatural. Check the white balance.`,
  );

  const background = facts.background === null ? null : backgroundInCrop(facts.background, crop);
  if (background !== null && background.count >= minBackgroundPixels) {
    const gradient = background.gradient / background.count;
    add(
      'plain-background',
      gradient,
      maxBackgroundGradient,
      gradient <= maxBackgroundGradient,
      'Background not plain',
      `The background's mean gradient is ${Math.round(gradient)}; above ${maxBackgroundGradient} it is busy. Use a photo in front of a plain backdrop.`,
    );
    const lightness = facts.meanLuminance > 0 ? background.luminance / background.count / 255 / facts.meanLuminance : 0;
    add(
      'light-background',
      lightness,
      minBackgroundLightness,
      lightness >= minBackgroundLightness,
      'Background not light',
      `The background is ${percent(lightness)} as bright as the face; below ${percent(minBackgroundLightness)} it is too dark. Use a photo in front of a light backdrop.`,
    );
  }
  return checks;
}

/** A failed check as the header shows it: its label, and the advice as its tooltip. */
export interface CheckChip {
  label: string;
  advice: string;
}

/**
 * The chips for the failed checks: one per label, in check order, the advice of every failed
 * check under that label joined.
 */
export function failedChips(checks: readonly PhotoCheck[]): CheckChip[] {
  const chips = new Map<string, string[]>();
  for (const check of checks) {
    if (check.passed) continue;
    chips.set(check.label, [...(chips.get(check.label) ?? []), check.advice]);
  }
  return [...chips].map(([label, advice]) => ({ label, advice: advice.join(' ') }));
}

/** The chips' labels as the summary lists them beside a saved photo: "Low resolution, Head turned". */
export function chipNames(chips: readonly CheckChip[]): string {
  return chips.map((chip) => chip.label).join(', ');
}
