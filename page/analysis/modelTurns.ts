// The models are shared by every analysis in flight. An analysis takes them for all its model
// calls, so two analyses never interleave; between its calls it gives the page's thread back, so
// keys, clicks and frames are not held up for a whole analysis at once.

/**
 * Resolves in a later task, after the events, frames and timers already queued. A timer rather
 * than a message: WebKit runs posted messages ahead of timers, so a chain of them can still hold
 * timers off for a whole analysis.
 */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Hands the models to one holder at a time, in the order they asked. */
export class ModelTurns {
  #last: Promise<unknown> = Promise.resolve();

  constructor(private readonly pause: () => Promise<void> = nextTask) {}

  /**
   * Runs `use` once every earlier holder is done, in a task of its own rather than the one that
   * finished the last wait; `use` may pause between model calls. A holder may bring its own
   * `pause`, which may throw to give the models up before its next call.
   */
  take<T>(use: (pause: () => Promise<void>) => Promise<T>, pause: () => Promise<void> = this.pause): Promise<T> {
    const turn = this.#last.then(async () => {
      await pause();
      return use(pause);
    });
    this.#last = turn.catch(() => {});
    return turn;
  }
}
