import { describe, expect, it } from 'vitest';
import { busyRecheck, noActivity, quietSpell, waitBeforeNextPhoto, type Activity } from './backgroundPause';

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
});
