// Which photo the background prepares next: the photos after the one on screen first, since the
// person walks forward, then round from the batch's start, so every photo is reached.

import type { PhotoProposal } from '../batch/proposals';

/**
 * The first photo still waiting, from `from` on in batch order and then from the start, passing
 * over those the foreground has in hand (the photo on screen, its look-ahead, any in its cache).
 * Null when none is left for the background.
 */
export function nextToPrepare(
  proposals: readonly PhotoProposal[],
  from: number,
  isForeground: (index: number) => boolean,
): number | null {
  const count = proposals.length;
  if (count === 0) return null;
  const start = Math.min(Math.max(0, Math.trunc(from)), count - 1);
  for (let step = 0; step < count; step += 1) {
    const index = (start + step) % count;
    if (proposals[index].kind === 'waiting' && !isForeground(index)) return index;
  }
  return null;
}

/** Whether some photo is still waiting, whoever has it in hand. */
export function anyWaiting(proposals: readonly PhotoProposal[]): boolean {
  return proposals.some((proposal) => proposal.kind === 'waiting');
}
