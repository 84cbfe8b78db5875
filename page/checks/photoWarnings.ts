// Checks that warn before a poor ID picture is saved: a crop the output would have to enlarge, a
// tilted head, closed eyes, another face in the photo. Pure: the crop, the output size and what the analysis
// saw of the faces in, the warnings out.

import type { CropRect } from '../crop/cropRect';
import type { FaceFacts } from '../analysis/types';

export type PhotoWarningKind = 'low-resolution' | 'head-tilted' | 'eyes-closed' | 'more-faces';

export interface PhotoWarning {
  kind: PhotoWarningKind;
  /** The chip's text. */
  text: string;
  /** The chip's tooltip: what to do about it. */
  advice: string;
}

/** An eye line steeper than this reads as a tilted head on an ID picture. */
export const maxTiltDegrees = 8;

/** The warnings for a crop of a photo written at the output size. */
export function photoWarnings(crop: CropRect, output: { width: number; height: number }, faces: FaceFacts | null): PhotoWarning[] {
  const warnings: PhotoWarning[] = [];
  const width = Math.round(crop.width);
  const height = Math.round(crop.height);
  const outputWidth = Math.round(output.width);
  const outputHeight = Math.round(output.height);
  if (width < outputWidth || height < outputHeight) {
    warnings.push({
      kind: 'low-resolution',
      text: `Low resolution: ${width} × ${height} px → ${outputWidth} × ${outputHeight}`,
      advice: 'The crop has fewer pixels than the output, which will be enlarged and look soft. Make the crop larger or use a sharper photo.',
    });
  }
  if (faces !== null && Math.abs(faces.tiltDegrees) > maxTiltDegrees) {
    warnings.push({
      kind: 'head-tilted',
      text: 'Head tilted',
      advice: `The eyes are ${Math.round(Math.abs(faces.tiltDegrees))}° off level; most ID rules want the head straight.`,
    });
  }
  if (faces?.eyesClosed) {
    warnings.push({
      kind: 'eyes-closed',
      text: 'Eyes closed?',
      advice: 'The eyes look closed; an ID picture needs them open.',
    });
  }
  if (faces !== null && faces.otherFaces > 0) {
    warnings.push({
      kind: 'more-faces',
      text: 'More than one face',
      advice: 'Another face is in the photo; an ID picture shows one person. Check that the crop holds the right one.',
    });
  }
  return warnings;
}

/** The words naming the warnings on the summary: "Low resolution, Head tilted". */
export function warningNames(warnings: readonly PhotoWarning[]): string {
  return warnings.map((warning) => warning.text.split(':')[0].replace(/\?$/, '')).join(', ');
}
