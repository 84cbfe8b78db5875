// When the background may start its next photo: never while the person is at the keys or the
// pointer, while a photo has just come on screen, or while the foreground prepares or saves one,
// so the photo on screen is never kept waiting for a photo nobody looks at yet.

/** How long the page must have been left alone before the background goes on. */
export const quietSpell = 300;
/** How often a background held up by the foreground looks again. */
export const busyRecheck = 100;
/**
 * How long the page must have been left alone before the background opens a photo ahead of the
 * one it analyses: two decodes and an analysis at once take both cores of a small laptop, which
 * a person at the keys feels in the save that follows.
 */
export const awaySpell = 2000;

/** What the person and the foreground have been doing, on the page's clock (ms). */
export interface Activity {
  /** The last key, pointer or wheel event; -Infinity before any. */
  readonly lastInputAt: number;
  /** When the last photo came on screen; -Infinity before any. */
  readonly lastShownAt: number;
  /** The foreground is opening or analysing a photo (the one on screen or its look-ahead). */
  readonly foregroundPreparing: boolean;
  /** A save is rendering or writing. */
  readonly saving: boolean;
}

export const noActivity: Activity = Object.freeze({
  lastInputAt: -Infinity,
  lastShownAt: -Infinity,
  foregroundPreparing: false,
  saving: false,
});

/**
 * How long the background rests after each photo while the person has been near lately: it then
 * only has to keep ahead of them, and every moment it leaves the cores alone is one in which a
 * key or a save meets none of its work.
 */
export const restWhileNear = 250;

/**
 * How long to wait before starting the next photo, given when the background finished its last
 * one; 0 when it may start now.
 */
export function waitBeforeNextPhoto(activity: Activity, now: number, lastFinishedAt = -Infinity): number {
  const lastSeen = Math.max(activity.lastInputAt, activity.lastShownAt);
  const quietWait = Math.max(0, lastSeen + quietSpell - now);
  const restWait = now - lastSeen < awaySpell ? Math.max(0, lastFinishedAt + restWhileNear - now) : 0;
  const wait = Math.max(quietWait, restWait);
  if (activity.foregroundPreparing || activity.saving) return Math.max(busyRecheck, wait);
  return wait;
}

/** Whether the background may open its next photo while it analyses this one: nobody has been near for a while. */
export function mayOpenAhead(activity: Activity, now: number): boolean {
  const lastSeen = Math.max(activity.lastInputAt, activity.lastShownAt);
  return !activity.foregroundPreparing && !activity.saving && now - lastSeen >= awaySpell;
}
