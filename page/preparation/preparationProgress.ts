// The header's word on the background: which photo of how many it is on, until all are done.

import { preparedCount, type PhotoProposal } from '../batch/proposals';

/** "Preparing 37 of 412" while photos wait, counting the one under way; null once all are prepared or failed. */
export function preparationProgress(proposals: readonly PhotoProposal[]): string | null {
  const total = proposals.length;
  const done = preparedCount(proposals);
  return done < total ? `Preparing ${done + 1} of ${total}` : null;
}
