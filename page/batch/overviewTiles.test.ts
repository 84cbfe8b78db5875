import { describe, expect, it } from 'vitest';
import { batchOf, lastWord, output, preparedProposal } from './batchFixture';
import { nameTakenDoubt, overviewTiles, stateCounts } from './overviewTiles';
import { withEntry } from './batch';
import { withProposal } from './proposals';
import { proposalFor } from '../naming/naming';

describe('the state of each photo in the overview', () => {
  it.each([
    ['waiting for its preparation', 'a 1.jpg: waiting', 'to-do'],
    ['prepared with nothing to look at', 'a 1.jpg: sure', 'sure'],
    ['prepared with a doubt about its crop', 'a 1.jpg: doubtful', 'doubtful'],
    ['sure, with a failed check: checks hold photos back but raise no doubt', 'a 1.jpg: low', 'sure'],
    ['not opened', 'a 1.jpg: failed', 'failed'],
    ['saved', 'a 1.jpg: saved as 1.jpg', 'saved'],
    ['skipped', 'a 1.jpg: skipped', 'skipped'],
  ] as const)('is %s', (_case, line, state) => {
    expect(overviewTiles(batchOf(line), lastWord, output)[0].state).toBe(state);
  });

  it('gives the name its output gets, its picture, its checks and why it failed', () => {
    const tiles = overviewTiles(batchOf('Ann Lee 1042.jpg: low', 'b 7.jpg: saved as Bob (2).jpg', 'c 9.png: failed'), lastWord, output);
    expect(tiles.map((tile) => tile.outputName)).toEqual(['1042.jpg', 'Bob (2).jpg', '9.jpg']);
    expect(tiles[0].thumbnail).toBe('blob:thumbnail');
    expect(tiles[0].chips.map((chip) => chip.label)).toEqual(['Low resolution']);
    expect(tiles[0].crop).toEqual(preparedProposal().crop);
    expect(tiles[2]).toMatchObject({ failure: 'Could not open this photo: the picture is damaged', thumbnail: null, crop: null, chips: [] });
    // What a saved photo was saved with is the summary's to list, not the grid's.
    expect(tiles[1].chips).toEqual([]);
  });

  it('drops the doubts about the crop once the person has set it, and keeps them until then', () => {
    const batch = batchOf('a 1.jpg: doubtful');
    expect(overviewTiles(batch, lastWord, output)[0].doubts).toEqual(['The crown was estimated']);
    const fixed = { ...batch, proposals: withProposal(batch.proposals, 0, preparedProposal({ doubts: ['The crown was estimated'], cropChanged: true })) };
    expect(overviewTiles(fixed, lastWord, output)[0]).toMatchObject({ state: 'sure', doubts: [] });
  });

  it.each([
    ['a name that cannot be saved', 'IMG.jpg', 'whole-name', '', 'Type a name to save this photo'],
    ["a camera's file name", 'IMG_1234.jpg', 'last-word', 'IMG_1234.jpg', "Check the name: it looks like a camera's file name"],
  ])('doubts %s', (_case, fileName, rule, name, doubt) => {
    const propose = rule === 'whole-name' ? () => ({ name: '', droppedDots: false, note: null }) : (file: string) => proposalFor(file, rule);
    const [tile] = overviewTiles(batchOf(`${fileName}: sure`), propose, output);
    expect(tile).toMatchObject({ state: 'doubtful', outputName: name, doubts: [doubt] });
  });
});

describe('names claimed twice in a batch', () => {
  it('doubts every photo still to do whose name another photo has or would get, in any letter case', () => {
    const tiles = overviewTiles(
      batchOf('a 1042.jpg: sure', 'b 1042.jpg: waiting', 'c 7.jpg: sure', 'd anna.jpg: sure', 'e 9.jpg: saved as Anna.jpg', 'f 8.jpg: sure'),
      lastWord,
      output,
    );
    expect(tiles.map((tile) => tile.state)).toEqual(['doubtful', 'to-do', 'sure', 'doubtful', 'saved', 'sure']);
    expect(tiles[0].doubts).toEqual([nameTakenDoubt('1042.jpg')]);
    expect(tiles[3].doubts).toEqual([nameTakenDoubt('anna.jpg')]);
  });

  it('lets a skipped photo give its name up', () => {
    const tiles = overviewTiles(batchOf('a 1042.jpg: sure', 'b 1042.jpg: skipped'), lastWord, output);
    expect(tiles[0].state).toBe('sure');
  });

  it('keeps the doubt of a name found taken in the destination until the photo is saved', () => {
    const batch = batchOf('a 1042.jpg: sure');
    const taken = { ...batch, photos: withEntry(batch.photos, 0, { takenName: '1042.jpg' }) };
    expect(overviewTiles(taken, lastWord, output)[0]).toMatchObject({ state: 'doubtful', doubts: ['The name 1042.jpg is taken'] });
    const saved = { ...taken, photos: withEntry(taken.photos, 0, { status: 'saved', savedAs: '1042 (2).jpg' }) };
    expect(overviewTiles(saved, lastWord, output)[0]).toMatchObject({ state: 'saved', doubts: [] });
  });
});

describe('the counts of the states', () => {
  it('counts each photo once', () => {
    const tiles = overviewTiles(batchOf('a 1.jpg: sure', 'b 2.jpg: sure', 'c 3.jpg: doubtful', 'd 4.jpg: failed', 'e 5.jpg: waiting', 'f 6.jpg: skipped'), lastWord, output);
    expect(stateCounts(tiles)).toEqual({ 'to-do': 1, sure: 2, doubtful: 1, failed: 1, saved: 0, skipped: 1 });
  });
});
