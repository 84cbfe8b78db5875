import { describe, expect, it } from 'vitest';
import type { AnalysisResult, PhotoImage } from '../analysis/types';
import { waitingProposal, type PhotoProposal, type PreparedProposal } from '../batch/proposals';
import { HostError } from '../host/hostBridge';
import {
  cropToShow,
  failedProposal,
  framingOfProposals,
  proposalOfAnalysis,
  proposalsForNewFraming,
  sameCrop,
  sameFraming,
  thumbnailsDropped,
  withCropOnScreen,
  withThumbnail,
} from './proposalUpdates';

const analysed = { x: 10, y: 20, width: 300, height: 400 };
const own = { x: 12, y: 18, width: 330, height: 440 };

function prepared(change: Partial<PreparedProposal> = {}): PreparedProposal {
  return { kind: 'prepared', crop: analysed, cropChanged: false, doubts: [], facts: null, photoWidth: 1000, photoHeight: 800, thumbnail: null, ...change };
}

const result = {
  image: { picture: {}, width: 1000, height: 800 } as PhotoImage,
  crop: analysed,
  faceFound: true,
  faces: null,
  facts: null,
  checks: [],
  doubts: ['The crown was estimated, not measured'],
} as AnalysisResult;

describe("a photo's proposal", () => {
  it.each<[string, PhotoProposal | undefined, typeof analysed]>([
    ["the analysis's crop for a photo waiting", waitingProposal, analysed],
    ["the analysis's crop for a photo nobody recorded", undefined, analysed],
    ["the analysis's crop when the person kept it", prepared({ crop: { ...analysed, x: 99 } }), analysed],
    ["the person's crop once they changed it", prepared({ crop: own, cropChanged: true }), own],
    ["the analysis's crop after a failure", { kind: 'failed', reason: 'gone' }, analysed],
  ])('is shown with %s', (_, proposal, expected) => {
    expect(cropToShow(proposal, analysed)).toEqual(expected);
  });

  it("from an analysis holds its crop, doubts, facts and the photo's size, or keeps the person's crop", () => {
    expect(proposalOfAnalysis(result, waitingProposal, 'blob:a')).toEqual(
      prepared({ doubts: result.doubts, thumbnail: 'blob:a' }),
    );
    expect(proposalOfAnalysis(result, prepared({ crop: own, cropChanged: true }), null)).toEqual(
      prepared({ crop: own, cropChanged: true, doubts: result.doubts }),
    );
  });

  it("that failed says why in the tool's words", () => {
    expect(failedProposal(new HostError('previewPhoto', 'not a JPEG or PNG picture', 'NOT_A_PICTURE'))).toEqual({
      kind: 'failed',
      reason: 'Could not open this photo: not a JPEG or PNG picture',
    });
  });

  it('follows the crop on screen: changed once it differs from the analysis\'s, not after R', () => {
    const moved = withCropOnScreen(prepared(), own, analysed);
    expect(moved).toEqual(prepared({ crop: own, cropChanged: true }));
    expect(withCropOnScreen(moved, analysed, analysed)).toEqual(prepared());
    // Unchanged is the very same record, so nothing is written.
    const same = prepared();
    expect(withCropOnScreen(same, { ...analysed }, analysed)).toBe(same);
    expect(withCropOnScreen(waitingProposal, own, analysed)).toBe(waitingProposal);
  });

  it('takes a thumbnail only of the crop it still has', () => {
    expect(withThumbnail(prepared(), analysed, 'blob:b')).toEqual(prepared({ thumbnail: 'blob:b' }));
    const movedOn = prepared({ crop: own, cropChanged: true });
    expect(withThumbnail(movedOn, analysed, 'blob:b')).toBe(movedOn);
    expect(withThumbnail(waitingProposal, analysed, 'blob:b')).toBe(waitingProposal);
  });

  it('tells crops apart beyond rounding only', () => {
    expect(sameCrop(analysed, { ...analysed, x: analysed.x + 1e-9 })).toBe(true);
    expect(sameCrop(analysed, { ...analysed, height: analysed.height + 0.01 })).toBe(false);
  });
});

describe('the proposals under a new framing', () => {
  const mine = prepared({ crop: own, cropChanged: true, thumbnail: 'blob:mine' });
  const before: PhotoProposal[] = [prepared({ thumbnail: 'blob:1' }), mine, { kind: 'failed', reason: 'gone' }, waitingProposal];

  it.each([
    ['keep only the crops the person set while the aspect stays', true, [waitingProposal, mine, waitingProposal, waitingProposal]],
    ['all wait again when the aspect changed', false, [waitingProposal, waitingProposal, waitingProposal, waitingProposal]],
  ])('%s', (_, aspectKept, expected) => {
    expect(proposalsForNewFraming(before, aspectKept)).toEqual(expected);
  });

  it('let go of the thumbnails no proposal holds any more', () => {
    expect(thumbnailsDropped(before, proposalsForNewFraming(before, true))).toEqual(['blob:1']);
    expect(thumbnailsDropped(before, proposalsForNewFraming(before, false))).toEqual(['blob:1', 'blob:mine']);
    expect(thumbnailsDropped(before, before)).toEqual([]);
  });

  const one = prepared({ thumbnail: 'blob:1' });
  const two = prepared({ thumbnail: 'blob:2' });
  it.each<[string, PhotoProposal[], PhotoProposal[], string[]]>([
    ['a thumbnail replaced by a new one', [one, two], [prepared({ thumbnail: 'blob:3' }), two], ['blob:1']],
    ['a thumbnail the same proposal still holds in a copy of the list', [one, two], [one, two], []],
    ['a thumbnail an equal new record still holds', [one, two], [prepared({ thumbnail: 'blob:1' }), two], []],
    ['a thumbnail held at another index now', [one, waitingProposal], [waitingProposal, one], []],
    ['a photo that failed after its thumbnail was made', [one, two], [one, { kind: 'failed', reason: 'gone' }], ['blob:2']],
    ['the photos past the end of a shorter batch', [one, two], [one], ['blob:2']],
    ['nothing for a photo prepared for the first time', [waitingProposal, two], [one, two], []],
  ])('let go of %s only when no proposal holds it', (_, earlier, later, dropped) => {
    expect(thumbnailsDropped(earlier, later)).toEqual(dropped);
  });

  it.each([
    ['the same aspect and head rule', 0.75, { headShare: 0.6, crownMargin: 0.08 }, true],
    ['another aspect', 1, { headShare: 0.6, crownMargin: 0.08 }, false],
    ['another head share', 0.75, { headShare: 0.75, crownMargin: 0.08 }, false],
    ['another crown margin', 0.75, { headShare: 0.6, crownMargin: 0.1 }, false],
  ])('count as one framing with %s', (_, aspect, rule, same) => {
    const made = framingOfProposals(600 / 800, { headShare: 0.6, crownMargin: 0.08 });
    expect(sameFraming(framingOfProposals(aspect, rule), made)).toBe(same);
  });

  it('are made again when none were made yet', () => {
    expect(sameFraming(framingOfProposals(0.75, { headShare: 0.6, crownMargin: 0.08 }), null)).toBe(false);
  });
});
