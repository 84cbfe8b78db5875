// The person's keys, pointer and wheel anywhere on the page, which hold the background off.

/** The events that say someone is at the page. */
export const activityEvents = ['keydown', 'pointerdown', 'pointermove', 'wheel'] as const;

/** Calls `onActivity` at each such event, before any handler of the page; gives the way to stop. */
export function listenForActivity(target: EventTarget, onActivity: () => void): () => void {
  const options = { capture: true, passive: true };
  for (const kind of activityEvents) target.addEventListener(kind, onActivity, options);
  return () => {
    for (const kind of activityEvents) target.removeEventListener(kind, onActivity, options);
  };
}
