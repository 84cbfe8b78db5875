import { describe, expect, it } from 'vitest';
import { waitingProposal, type PhotoProposal } from '../batch/proposals';
import { preparationProgress } from './preparationProgress';

const failed: PhotoProposal = { kind: 'failed', reason: 'Could not open this photo: not a JPEG or PNG picture' };

describe("the header's word on the preparation", () => {
  it.each([
    ['counts the photo under way', [waitingProposal, waitingProposal, waitingProposal], 'Preparing 1 of 3'],
    ['counts a failed photo as done', [failed, waitingProposal, waitingProposal], 'Preparing 2 of 3'],
    ['is on the last one while it alone waits', [failed, failed, waitingProposal], 'Preparing 3 of 3'],
    ['goes once none waits', [failed, failed, failed], null],
    ['says nothing of an empty batch', [], null],
  ])('%s', (_, proposals, expected) => {
    expect(preparationProgress(proposals)).toBe(expected);
  });
});
