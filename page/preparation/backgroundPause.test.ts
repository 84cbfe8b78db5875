import { describe, expect, it } from 'vitest';
import { awaySpell, busyRecheck, mayOpenAhead, noActivity, quietSpell, restWhileNear, waitBeforeNextPhoto, type Activity } from './backgroundPause';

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
    ['rests after its last photo while the person was near lately', at - awaySpell + 1, at - 100, restWhileNear - 100],
    ['goes on at once after its rest', at - awaySpell + 1, at - restWhileNear, 0],
    ['needs no rest once nobody has been near a while', at - awaySpell, at - 10, 0],
    ['rests no longer than the quiet spell asks when that is longer', at - 20, at - 200, quietSpell - 20],
  ])('%s', (_, lastInputAt, lastFinishedAt, expected) => {
    expect(waitBeforeNextPhoto(activity({ lastInputAt }), at, lastFinishedAt)).toBe(expected);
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
