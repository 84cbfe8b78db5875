import { describe, expect, it } from 'vitest';
import { goodFacts } from '../checks/factsFixture';
import { batchOf, lastWord, output, preparedProposal } from './batchFixture';
import { overviewTiles } from './overviewTiles';
import { holdKinds, saveAllPlan } from './saveAllPlan';
import { withProposal } from './proposals';

// Eyes closed as well as a small face: two kinds of failed check on one photo.
const closedEyes = preparedProposal({ facts: { ...goodFacts(60), eyeOpening: 0.01 } });

function batch() {
  const photos = batchOf(
    'a 1.jpg: sure',
    'b 2.jpg: low',
    'c 3.jpg: doubtful',
    'd 4.jpg: failed',
    'e 5.jpg: waiting',
    'f 6.jpg: saved as 6.jpg',
    'g 7.jpg: skipped',
    'h 8.jpg: low',
    'i 9.jpg: sure',
    'j 9.jpg: sure',
    'k 10.jpg: doubtful',
    'l 11.jpg: sure',
  );
  return { ...photos, proposals: withProposal(photos.proposals, 11, closedEyes) };
}
const tiles = overviewTiles(batch(), lastWord, output);

describe('the kinds of failed check that can hold a photo back', () => {
  it('are those of the sure photos, the most common first, with their counts', () => {
    expect(holdKinds(tiles)).toEqual([
      { label: 'Low resolution', count: 3 },
      { label: 'Eyes closed?', count: 1 },
    ]);
  });

  it('are none when no sure photo fails a check', () => {
    expect(holdKinds(overviewTiles(batchOf('a 1.jpg: sure', 'b 2.jpg: saved as 2.jpg'), lastWord, output))).toEqual([]);
  });
});

describe('the photos "Save all sure photos" writes', () => {
  const written = (released: string[]) => saveAllPlan(tiles, new Set(released)).map((item) => item.fileName);

  it.each([
    ['with every kind held back, only the sure photos that fail nothing', [], ['1.jpg']],
    ['with low resolution let through, the photos that fail only that', ['Low resolution'], ['1.jpg', '2.jpg', '8.jpg']],
    ['with both let through, every sure photo', ['Low resolution', 'Eyes closed?'], ['1.jpg', '2.jpg', '8.jpg', '11.jpg']],
  ])('are, %s', (_case, released, names) => {
    // Never a doubtful, failed, waiting, saved or skipped photo, nor the two that would both be 9.jpg.
    expect(written(released)).toEqual(names);
  });

  it('carry the batch index and the proposed crop', () => {
    expect(saveAllPlan(tiles, new Set())).toEqual([{ index: 0, fileName: '1.jpg', crop: preparedProposal().crop }]);
  });
});
