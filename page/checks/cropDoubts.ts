// Doubts about a proposed crop: the reasons a person should look at it before it is saved. A
// crop without doubts is sure, and may be saved with nobody looking, so each rule errs towards
// doubting. Pure: what the analysis saw and the crop it proposed in, plain sentences out.

import type { AnalysisResult, CropRect, FaceFacts, FaceGeometry } from '../analysis/types';
import type { HeadRule } from '../analysis/framing';
import type { ChinTexture } from './chinTexture';

/**
 * A traced crown farther than this from the estimate, in the face's forehead-to-chin spans, is
 * more likely a slip of the trace than an unusual head: on the labelled portraits the labelled
 * crowns lie 0.21 spans below to 0.25 above the estimate, and the traces, every one framed within
 * 2 %, 0.21 below to 0.29 above it (the same head turned 10°).
 */
export const maxCrownDisagreement = 0.3;

/**
 * How much nearer the top (or farther from it) than the rule asks the crown may sit, as a share
 * of the crop's height, before the photo's edge counts as spoiling the crop. The labelled
 * portraits, all usable ID photos, are cut close above the head: the rule's crop is held at the
 * top on 37 of 47, with their crowns 1.4–8 % below the top (median 5.5 %) where the rule wants
 * 8 %, and at 5.5 points the doubt was raised on 29 of the 564 portraits and variants, every one
 * framed within 2 %: it asked about crops as good as the photo allows. At 7 points a crown is
 * doubted when it comes nearer the top than 1 %, closer than any usable portrait of the set,
 * where a trace a pixel or two high would cut the hair.
 */
export const maxCrownMarginMiss = 0.07;

/**
 * How much more (or less) of the crop's height than the rule asks the head may fill when the
 * photo is too small for the rule's crop: ICAO allows ±5 points about its 75 %. Five labelled
 * portraits are too small for 60 %, with heads of 64–75 %; the three above 65 % are doubted.
 */
export const maxHeadShareMiss = 0.05;

/**
 * How far beside the crop's centre the eyes may lie, as a share of its height, when a side edge
 * holds the crop: the framing benchmark counts a centre off by more than 2 % as a miss; no
 * labelled portrait needs a side edge.
 */
export const maxCentreOffset = 0.02;

/**
 * A second face at least this close in size (eye distance) to the widest makes it unclear who is
 * meant: with a person pasted behind each labelled portrait, measured at 0.66–0.79 of its size,
 * the widest face was the right one on all 47.
 */
export const similarFaceShare = 0.85;

/**
 * An upright crop cannot level a head; the midline may lean this far, in degrees, the
 * limit of the "Head tilted" warning. On the labelled set the one portrait leaning further (c38,
 * 8.7°) is framed 5 % off, and the within-2 % share falls from 96 % of the heads turned 10° to
 * 74 % of those turned 20°.
 */
export const maxUnlevelledDegrees = 8;

/**
 * A chin this much coarser than the bare skin of the upper cheeks is taken for a beard (the mean
 * log-luma gradient just above the mesh's chin point ÷ that under the eyes). Over the labelled
 * portraits and their variants found by the landmarks, c30's beard reads 3.4–4.1 and the shaven
 * and women's chins at most 2.45 (c01, in the shadow of her jaw); the threshold lies midway on a
 * ratio scale. Stubble (c29, up to 3.1) and the other beards (c17, c20, c21: 2.2–8.5) reach it too.
 */
export const beardTexture = 2.8;

/**
 * Below the chin point at most this share of the beard's texture: the beard ends at the point, so
 * the landmarker has taken its end for the jaw, and the chin may lie higher. c30, whose mesh chin
 * sits 2.6 % of the face's height below the labelled jaw (no other labelled chin is off by more
 * than 1.4 %), reads 0.22–0.33 in every variant; every other chin textured like a beard, whose
 * texture runs on below the point (the mesh chins of c17, c20 and c21 lie inside their beards,
 * within 1 % of the jaw), reads 0.73–1.6. The threshold lies midway on a ratio scale.
 */
export const beardEndTexture = 0.5;

/** A chin as coarse as a beard whose texture ends at the mesh's chin point: the landmarker has taken the beard's end for the jaw. */
export function beardEndsAtChin(chin: ChinTexture): boolean {
  return chin.aboveChin >= beardTexture && chin.belowChin <= beardEndTexture;
}

const percent = (share: number) => `${Math.round(100 * share)} %`;

/** The rule's own figure as a percentage, to a tenth where it has one. */
const rulePercent = (share: number) => `${Number((100 * share).toFixed(1))} %`;

/** The doubts about a proposed crop of a photo, framed by `rule`; `faces` null means no face was found. */
export function cropDoubts(faces: FaceFacts | null, crop: CropRect, rule: HeadRule): string[] {
  if (faces === null) return ['No face found'];
  const doubts: string[] = [];
  if (faces.foundBy === 'tiles') doubts.push('The face was found only by the search for small faces');
  if (faces.otherFaceShare !== undefined && faces.otherFaceShare >= similarFaceShare) {
    doubts.push('Two faces of similar size: is the right person in the crop?');
  }
  const tilt = Math.abs(faces.rollDegrees ?? faces.tiltDegrees);
  if (faces.levelled) {
    if (faces.levelled.madeSmaller) doubts.push('Crop made smaller to level the eyes');
  } else if (tilt > maxUnlevelledDegrees) {
    doubts.push(`The head is tilted ${Math.round(tilt)}°, which the crop cannot level`);
  }

  const { crown, geometry } = faces;
  if (crown === undefined || geometry === undefined) return [...doubts, 'The face could not be measured'];
  const span = geometry.chinY - geometry.faceTopY;
  if (crown.how === 'estimated') {
    doubts.push('The crown was estimated, not measured');
  } else if (crown.trace !== null && Math.abs(crown.trace - crown.estimate) > maxCrownDisagreement * span) {
    doubts.push('The crown was measured far from where the face puts it');
  }

  if (faces.chin !== undefined && beardEndsAtChin(faces.chin)) {
    doubts.push('A beard may hide the chin');
  }

  const head = headInCrop(geometry, crown.y, crop);
  const margin = head.crownDown / crop.height;
  // Above the crop's top, which the photo's top edge holds: the head goes on beyond the photo.
  if (margin < 0) {
    doubts.push('The top of the head is outside the photo');
  } else if (Math.abs(margin - rule.crownMargin) > maxCrownMarginMiss) {
    doubts.push(`The crown is ${percent(margin)} below the top instead of ${rulePercent(rule.crownMargin)}`);
  }
  const headShare = head.crownToChin / crop.height;
  if (Math.abs(headShare - rule.headShare) > maxHeadShareMiss) {
    doubts.push(`The head fills ${percent(headShare)} of the height instead of ${rulePercent(rule.headShare)}`);
  }
  const offset = head.eyesRight / crop.height;
  if (Math.abs(offset) > maxCentreOffset) {
    doubts.push(`The face is ${percent(Math.abs(offset))} ${offset < 0 ? 'left' : 'right'} of the centre`);
  }
  return doubts;
}

/**
 * Where the head lies in the crop's own frame: the crown below its top edge, the crown-to-chin
 * span, and the eyes right of its centre line. In a turned crop the crown keeps its distance above
 * the eyes and the chin lies along the midline, as the levelled framing puts them.
 */
export function headInCrop(geometry: FaceGeometry, crownY: number, crop: CropRect): { crownDown: number; crownToChin: number; eyesRight: number } {
  const angle = crop.angle ?? 0;
  if (angle === 0) {
    return { crownDown: crownY - crop.y, crownToChin: geometry.chinY - crownY, eyesRight: geometry.centerX - (crop.x + crop.width / 2) };
  }
  const turn = (angle * Math.PI) / 180;
  const cos = Math.cos(turn);
  const sin = Math.sin(turn);
  const dx = geometry.centerX - (crop.x + crop.width / 2);
  const dy = geometry.eyeLineY - (crop.y + crop.height / 2);
  // The eyes in the crop's frame, measured from its centre.
  const eyesRight = dx * cos + dy * sin;
  const eyesDown = -dx * sin + dy * cos;
  const crownAbove = geometry.eyeLineY - crownY;
  return {
    crownDown: eyesDown - crownAbove + crop.height / 2,
    crownToChin: crownAbove + (geometry.chinY - geometry.eyeLineY) / cos,
    eyesRight,
  };
}

/** The analysis's proposal with the doubts about its crop. */
export function withDoubts(proposal: Omit<AnalysisResult, 'doubts'>, rule: HeadRule): AnalysisResult {
  return { ...proposal, doubts: cropDoubts(proposal.faces, proposal.crop, rule) };
}

/**
 * The doubts to show with the crop on screen: they are about the proposal, so a crop the person
 * has set themselves is theirs to judge, and R, which brings the proposal back, brings them back.
 */
export function doubtsOnScreen(doubts: readonly string[], crop: CropRect, proposed: CropRect): readonly string[] {
  const same = (a: number, b: number) => Math.abs(a - b) < 1e-6;
  const isProposal = same(crop.x, proposed.x) && same(crop.y, proposed.y) && same(crop.width, proposed.width) && same(crop.height, proposed.height) && same(crop.angle ?? 0, proposed.angle ?? 0);
  return isProposal ? doubts : [];
}

/** The doubts as sentences, one a line, for the chip's tooltip and its description. */
export function doubtSentences(doubts: readonly string[]): string {
  return doubts.map((doubt) => (/[.?!]$/.test(doubt) ? doubt : `${doubt}.`)).join('\n');
}
