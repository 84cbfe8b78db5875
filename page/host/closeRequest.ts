// The host asks the page before its window closes, and closes once the answer settles: a save the
// user started (Enter, then the close button at once) is written before the app ends.

/** How long the answer first waits for a key press the host sent just before its question. */
export const lateKeyGrace = 100;

declare global {
  // eslint-disable-next-line no-var -- the host calls it by this name
  var snipwellBeforeClose: (() => Promise<void>) | undefined;
}

/** Answers the host's close question once `finishWork` has settled; a failure still lets it close. */
export function answerCloseRequests(finishWork: () => Promise<void>, grace = lateKeyGrace): void {
  globalThis.snipwellBeforeClose = async () => {
    await new Promise((done) => setTimeout(done, grace));
    await finishWork().catch(() => undefined);
  };
}
