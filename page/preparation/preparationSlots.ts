// How many photos are prepared at once, and which ones: a preparation waits for a free slot, and
// one the user has left by the time its turn comes never runs. Quick moves through a batch so
// cost nothing for the photos passed over.

/** Raised for a photo left before it was prepared; it is never shown, and a return prepares it anew. */
export class PhotoLeft extends Error {
  constructor() {
    super('the photo was left before it was prepared');
    this.name = 'PhotoLeft';
  }
}

interface Waiting {
  start(): void;
  drop(): void;
  wanted(): boolean;
}

export class PreparationSlots {
  #running = 0;
  readonly #waiting: Waiting[] = [];

  constructor(readonly limit: number) {}

  /** Runs the task once a slot is free and it is still wanted then; otherwise rejects with `PhotoLeft`. */
  run<T>(task: () => Promise<T>, wanted: () => boolean): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const start = () => {
        this.#running += 1;
        let running: Promise<T>;
        try {
          running = task();
        } catch (error) {
          running = Promise.reject(error);
        }
        running.then(resolve, reject).finally(() => {
          this.#running -= 1;
          this.#startNext();
        });
      };
      this.#waiting.push({ start, drop: () => reject(new PhotoLeft()), wanted });
      this.#startNext();
    });
  }

  #startNext(): void {
    while (this.#running < this.limit && this.#waiting.length > 0) {
      const next = this.#waiting.shift()!;
      if (next.wanted()) next.start();
      else next.drop();
    }
  }
}
