import { describe, expect, it } from 'vitest';
import type { PhotoProposal } from '../batch/proposals';
import { anyWaiting, nextToPrepare } from './preparationOrder';

/** Proposals from letters: w waiting, p prepared, f failed. */
function proposals(kinds: string): PhotoProposal[] {
  return [...kinds].map((kind) =>
    kind === 'w'
      ? { kind: 'waiting' }
      : kind === 'f'
        ? { kind: 'failed', reason: 'Could not open this photo: the picture is damaged' }
        : { kind: 'prepared', crop: { x: 0, y: 0, width: 3, height: 4 }, cropChanged: false, doubts: [], facts: null, photoWidth: 3, photoHeight: 4, thumbnail: null },
  );
}

describe('which photo the background prepares next', () => {
  it.each([
    ['the first waiting photo after the one on screen and its look-ahead', 'wwwwww', 1, [1, 2], 3],
    ['passing over the prepared and the failed', 'wwwpfw', 1, [1, 2], 5],
    ['round from the start once the end is reached', 'wwwppp', 4, [4, 5], 0],
    ['a photo in the foreground cache is passed over too', 'wwwwww', 0, [0, 1, 2], 3],
    ['the photo on screen itself, when the foreground has let it go', 'wwpp', 0, [], 0],
    ['none when all are done', 'pfpp', 2, [], null],
    ['none when the rest are the foreground\'s', 'ppwwp', 2, [2, 3], null],
    ['none in an empty batch', '', 0, [], null],
    ['from the last photo when the position is past the end', 'wwpp', 9, [], 0],
  ])('%s', (_, kinds, from, foreground, expected) => {
    expect(nextToPrepare(proposals(kinds), from, (index) => foreground.includes(index))).toBe(expected);
  });

  it('says whether any photo still waits, whoever has it', () => {
    expect([anyWaiting(proposals('ppfw')), anyWaiting(proposals('ppf')), anyWaiting([])]).toEqual([true, false, false]);
  });
});
