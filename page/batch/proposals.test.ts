import { describe, expect, it } from 'vitest';
import { preparedCount, waitingProposals, withProposal, type PhotoProposal } from './proposals';

describe('the proposals of a batch', () => {
  const prepared: PhotoProposal = {
    kind: 'prepared',
    crop: { x: 1, y: 2, width: 30, height: 40 },
    cropChanged: false,
    doubts: [],
    facts: null,
    photoWidth: 100,
    photoHeight: 200,
    thumbnail: null,
  };

  it('start waiting, one per photo, and count the prepared and the failed as done', () => {
    let proposals = waitingProposals(3);
    expect(proposals.map((p) => p.kind)).toEqual(['waiting', 'waiting', 'waiting']);
    const before = proposals;
    proposals = withProposal(proposals, 1, prepared);
    proposals = withProposal(proposals, 2, { kind: 'failed', reason: 'the picture is damaged' });
    expect(proposals.map((p) => p.kind)).toEqual(['waiting', 'prepared', 'failed']);
    expect(before.map((p) => p.kind)).toEqual(['waiting', 'waiting', 'waiting']);
    expect(preparedCount(proposals)).toBe(2);
  });

  it('ignore an index outside the batch', () => {
    const proposals = waitingProposals(2);
    expect(withProposal(proposals, 2, prepared)).toBe(proposals);
    expect(withProposal(proposals, -1, prepared)).toBe(proposals);
  });
});
