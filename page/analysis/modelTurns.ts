// The models are shared by every analysis in flight. An analysis takes them for all its model
// calls, so two analyses never interleave; between its calls it gives the page's thread back, so
// keys, clicks and frames are not held up for a whole analysis at once.

/** Resolves in a later task, after the events and frames already queued. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

/** Hands the models to one holder at a time, in the order they asked. */
export class ModelTurns {
  #last: Promise<unknown> = Promise.resolve();

  constructor(private readonly pause: () => Promise<void> = nextTask) {}

  /** Runs `use` once every earlier holder is done; `use` may pause between model calls. */
  take<T>(use: (pause: () => Promise<void>) => Promise<T>): Promise<T> {
    const turn = this.#last.then(() => use(this.pause));
    this.#last = turn.catch(() => {});
    return turn;
  }
}
