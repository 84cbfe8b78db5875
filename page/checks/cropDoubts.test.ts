import { describe, expect, it } from 'vitest';
import { cropDoubts, doubtSentences, doubtsOnScreen, withDoubts } from './cropDoubts';
import { chooseCrown, frameFace, idCardHead, type HeadRule } from '../analysis/framing';
import type { CropRect, FaceFacts, FaceGeometry } from '../analysis/types';

const passport: HeadRule = { headShare: 0.75, crownMargin: 0.1 };

/** A level face in the middle of a large photo, its crown traced 0.44 spans above its top. */
const face: FaceGeometry = { centerX: 1000, eyeLineY: 1000, chinY: 1100, faceTopY: 940, width: 80 };
const tracedCrown = face.faceTopY - 0.44 * (face.chinY - face.faceTopY);

/** The face moved down by `by` pixels (up when negative). */
const moved = (geometry: FaceGeometry, by: number): FaceGeometry => ({
  ...geometry,
  eyeLineY: geometry.eyeLineY + by,
  chinY: geometry.chinY + by,
  faceTopY: geometry.faceTopY + by,
});

/** What the analysis tells of `geometry` with the crown line `line`, framed in a photo of the size. */
function analysed(
  geometry: FaceGeometry,
  line: number | null,
  photo = { width: 3000, height: 4000 },
  rule: HeadRule = idCardHead,
  more: Partial<FaceFacts> = {},
): { faces: FaceFacts; crop: CropRect } {
  const crown = chooseCrown(geometry, line);
  const faces: FaceFacts = {
    tiltDegrees: 1,
    otherFaces: 0,
    foundBy: 'whole',
    crown: { how: crown.how, y: crown.y, estimate: crown.estimate, trace: crown.trace },
    rollDegrees: 2,
    otherFaceShare: 0,
    geometry,
    ...more,
  };
  return { faces, crop: frameFace(geometry, line, 0.75, photo.width, photo.height, rule) };
}

describe('the doubts about a proposed crop', () => {
  it('has none for a level face alone, its crown traced, framed by the rule with room all round', () => {
    const { faces, crop } = analysed(face, tracedCrown);
    expect(cropDoubts(faces, crop, idCardHead)).toEqual([]);
  });

  it('doubts the centred default crop', () => {
    expect(cropDoubts(null, { x: 0, y: 0, width: 300, height: 400 }, idCardHead)).toEqual(['No face found']);
  });

  it.each<[string, FaceGeometry, number | null, Partial<FaceFacts>, string[]]>([
    ['a crown the trace missed', face, null, {}, ['The crown was estimated, not measured']],
    ['a traced crown refused as below the forehead', face, face.faceTopY + 5, {}, ['The crown was estimated, not measured']],
    // 0.44 ± 0.3 spans of 160 px: 48 px either side of the estimate.
    ['a trace 0.25 spans above the estimate', face, tracedCrown - 40, {}, []],
    ['a trace 0.35 spans above the estimate', face, tracedCrown - 56, {}, ['The crown was measured far from where the face puts it']],
    ['a trace 0.35 spans below the estimate', face, tracedCrown + 56, {}, ['The crown was measured far from where the face puts it']],
    ['a face found by the tiles alone', face, tracedCrown, { foundBy: 'tiles' }, ['The face was found only by the search for small faces']],
    ['a face found in a window on the person', face, tracedCrown, { foundBy: 'window' }, []],
    ['a second face 0.8 of the size', face, tracedCrown, { otherFaces: 1, otherFaceShare: 0.8 }, []],
    ['a second face 0.85 of the size', face, tracedCrown, { otherFaces: 1, otherFaceShare: 0.85 }, ['Two faces of similar size: is the right person in the crop?']],
    ['a head leaning 8°', face, tracedCrown, { rollDegrees: -8 }, []],
    ['a head leaning 9° the other way', face, tracedCrown, { rollDegrees: -9.4 }, ['The head is tilted 9°, which the crop cannot level']],
    // The midline, steadier than the eye line, decides when the mesh gave it.
    ['eyes 12° off level on a head leaning 3°', face, tracedCrown, { rollDegrees: 3, tiltDegrees: 12 }, []],
    ['eyes 12° off level on a face without a midline', face, tracedCrown, { rollDegrees: undefined, tiltDegrees: -12 }, ['The head is tilted 12°, which the crop cannot level']],
    // c30's beard as the analysis measures it, the mesh's chin on the beard's end.
    ['a beard that ends at the chin point', face, tracedCrown, { chin: { aboveChin: 3.9, belowChin: 0.24 } }, ['A beard may hide the chin']],
    ['a chin just coarse enough for a beard, its texture halved below the point', face, tracedCrown, { chin: { aboveChin: 2.8, belowChin: 0.5 } }, ['A beard may hide the chin']],
    ['a chin a little smoother than a beard, ending at the point', face, tracedCrown, { chin: { aboveChin: 2.7, belowChin: 0.24 } }, []],
    ['a beard that runs on below the chin point', face, tracedCrown, { chin: { aboveChin: 3.9, belowChin: 0.6 } }, []],
    ['a shaven chin above a smooth neck', face, tracedCrown, { chin: { aboveChin: 1.1, belowChin: 0.3 } }, []],
  ])('doubts %s only as it should', (_case, geometry, line, more, expected) => {
    const { faces, crop } = analysed(geometry, line, undefined, idCardHead, more);
    expect(cropDoubts(faces, crop, idCardHead)).toEqual(expected);
  });

  // Crown to chin is 230.4 px, so the ID card's crop is 384 px high (the crown 30.7 px below its
  // top) and the passport's 307.2 px (the crown 30.7 px below its top).
  it.each<[string, number, HeadRule, string[]]>([
    ['a crown 23 px below the photo\'s top: 6 % instead of 8 %', 23, idCardHead, []],
    ['a crown 8 px below the photo\'s top: 2 % instead of 8 %', 8, idCardHead, []],
    ['a crown 3 px below the photo\'s top: 1 % instead of 8 %', 3, idCardHead, ['The crown is 1 % below the top instead of 8 %']],
    ['a crown 15.4 px below the top under a 10 % margin: 5 %', 15.4, passport, []],
    ['a crown 13 px below the top under a 10 % margin: 4 %', 13, passport, []],
    ['a crown 8 px below the top under a 10 % margin: 3 %', 8, passport, ['The crown is 3 % below the top instead of 10 %']],
    ['a crown estimated 20 px above the photo\'s top', -20, idCardHead, ['The top of the head is outside the photo']],
  ])('doubts a crop the top edge holds by how much: %s', (_case, crownFromTop, rule, expected) => {
    // The face moved up so its traced crown lies `crownFromTop` below the photo's top.
    const high = moved(face, crownFromTop - tracedCrown);
    const { faces, crop } = analysed(high, crownFromTop, undefined, rule);
    expect(crop.y).toBe(0);
    expect(cropDoubts(faces, crop, rule)).toEqual(expected);
  });

  it.each<[string, number, { width: number; height: number }, string[]]>([
    // The rule's 384 px held to a photo 330 px high: the head fills 70 %.
    ['a photo far too low for the rule', face.centerX, { width: 3000, height: 330 }, ['The head fills 70 % of the height instead of 60 %']],
    ['a photo a little too low for the rule: 62 %', face.centerX, { width: 3000, height: 370 }, []],
    // The crop, 288 px wide, held by a side edge with its centre 144 px from it.
    ['a face 30 px from the left edge', 30, { width: 3000, height: 4000 }, ['The face is 30 % left of the centre']],
    ['a face 136 px from the right edge, 8 px beside the centre', 2864, { width: 3000, height: 4000 }, ['The face is 2 % right of the centre']],
    ['a face 138 px from the right edge, 6 px beside the centre', 2862, { width: 3000, height: 4000 }, []],
  ])('doubts a crop a photo edge holds: %s', (_case, centerX, photo, expected) => {
    // In a low photo the crown goes 30 px below the top, so the crop fills the height without room to move.
    const placed = { ...moved(face, photo.height < 1000 ? 30 - tracedCrown : 0), centerX };
    const { faces, crop } = analysed(placed, placed.faceTopY - 0.44 * 160, photo);
    expect(cropDoubts(faces, crop, idCardHead).filter((doubt) => !doubt.startsWith('The crown is'))).toEqual(expected);
  });

  it('gives every doubt that applies, in a steady order', () => {
    const chin = { aboveChin: 4, belowChin: 0.2 };
    const { faces, crop } = analysed(face, null, undefined, idCardHead, { foundBy: 'tiles', otherFaceShare: 0.95, rollDegrees: 15, chin });
    expect(cropDoubts(faces, crop, idCardHead)).toEqual([
      'The face was found only by the search for small faces',
      'Two faces of similar size: is the right person in the crop?',
      'The head is tilted 15°, which the crop cannot level',
      'The crown was estimated, not measured',
      'A beard may hide the chin',
    ]);
  });

  it('doubts a face whose crown and place were not told', () => {
    const { faces, crop } = analysed(face, tracedCrown);
    expect(cropDoubts({ ...faces, geometry: undefined }, crop, idCardHead)).toEqual(['The face could not be measured']);
    expect(cropDoubts({ ...faces, crown: undefined }, crop, idCardHead)).toEqual(['The face could not be measured']);
  });

  it('attaches the doubts to the analysis\'s proposal', () => {
    const crop = { x: 0, y: 0, width: 300, height: 400 };
    const image = { picture: {} as ImageBitmap, width: 300, height: 400 };
    expect(withDoubts({ image, crop, faceFound: false, faces: null, facts: null, checks: [] }, idCardHead)).toEqual({ image, crop, faceFound: false, faces: null, facts: null, checks: [], doubts: ['No face found'] });
  });
});

describe('the doubts on screen', () => {
  const proposed = { x: 10, y: 20, width: 300, height: 400 };
  const doubts = ['No face found'];

  it.each([
    ['the proposal itself', proposed, doubts],
    ['a copy of the proposal, as R brings back', { ...proposed }, doubts],
    ['a crop moved by a pixel', { ...proposed, x: 11 }, []],
    ['a crop made larger', { ...proposed, width: 303, height: 404 }, []],
  ])('shows them for %s', (_case, crop, expected) => {
    expect(doubtsOnScreen(doubts, crop, proposed)).toEqual(expected);
  });

  it('writes each doubt as a sentence of its own line', () => {
    expect(doubtSentences(['No face found', 'Two faces of similar size: is the right person in the crop?'])).toBe(
      'No face found.\nTwo faces of similar size: is the right person in the crop?',
    );
    expect(doubtSentences([])).toBe('');
  });
});
