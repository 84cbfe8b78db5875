import { describe, expect, it } from 'vitest';
import { awaySpell, busyRecheck, mayOpenAhead, noActivity, quietSpell, waitBeforeNextPhoto, type Activity } from './backgroundPause';

describe('when the background may start its next photo', () => {
  const at = 10_000;
  const activity = (change: Partial<Activity>): Activity => ({ ...noActivity, ...change });

  it.each([
    ['at once when nobody has done anything', {}, 0],
    ['at once once the last key is a quiet spell old', { lastInputAt: at - quietSpell }, 0],
    ['the rest of the quiet spell after a key', { lastInputAt: at - 100 }, quietSpell - 100],
    ['the rest of the quiet spell after a photo came on screen', { lastShownAt: at - 250 }, quietSpell - 250],
    ['after the later of a key and a photo shown', { lastInputAt: at - 200, lastShownAt: at - 50 }, quietSpell - 50],
    ['a while longer while the foreground prepares a photo', { foregroundPreparing: true }, busyRecheck],
    ['a while longer while a save runs', { saving: true }, busyRecheck],
    ['the longer of the two when both hold it', { saving: true, lastInputAt: at }, quietSpell],
  ])('%s', (_, change, expected) => {
    expect(waitBeforeNextPhoto(activity(change), at)).toBe(expected);
  });

  it.each([
    ['when nobody has done anything', {}, true],
    ['once the page has been left alone a while', { lastInputAt: at - awaySpell, lastShownAt: at - awaySpell - 1 }, true],
    ['not soon after a key', { lastInputAt: at - awaySpell + 1 }, false],
    ['not soon after a photo came on screen', { lastShownAt: at - 500 }, false],
    ['not while the foreground prepares a photo', { foregroundPreparing: true }, false],
    ['not while a save runs', { saving: true }, false],
  ])('opens the next photo ahead %s', (_, change, expected) => {
    expect(mayOpenAhead(activity(change), at)).toBe(expected);
  });
});
