// For tests: the measured facts of a good ID photo, which each case changes where it tests.

import type { PhotoFacts } from './photoFacts';

/**
 * Facts of a good ID photo, `eyeDistance` px between the eyes, with no background measured: at
 * 600 × 800 its only failed check can be made the resolution.
 */
export function goodFacts(eyeDistance = 120): PhotoFacts {
  return {
    eyeDistance,
    eyeOpening: 0.07,
    mouthOpening: 0.05,
    yawDegrees: 2,
    pitchDegrees: -1,
    rollDegrees: 0.5,
    otherFaceShare: 0,
    cheekOverlap: 0.8,
    brightShare: 0,
    darkShare: 0.1,
    meanLuminance: 0.4,
    cheekA: 15,
    cheekB: 18,
    background: null,
  };
}
