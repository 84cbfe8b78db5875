// Writing the planned photos one after another: each name is looked at just before its write and
// never written over, a Cancel stops after the file being written, and a failed write stops the
// run with the file and the reason. Outputs are rendered a few ahead, so the host renders the
// next photo while this one is written; a render ahead is never written once the run has stopped.

import type { WriteStep } from '../output/saving';
import type { SaveAllItem } from './saveAllPlan';

/**
 * What the run needs done, with `R` a rendered output and `W` a written one; every step but
 * `outputPath` and `isTaken` gives its failure as a value.
 */
export interface SaveAllSteps<R, W> {
  /** The output's path in the destination for a file name. */
  outputPath(fileName: string): Promise<string>;
  /** Whether anything is at the path now, or at a file written beside it. */
  isTaken(path: string): Promise<boolean>;
  render(item: SaveAllItem): Promise<WriteStep<R>>;
  /** Writes the output to the path, never over a file that is there: that fails as taken. */
  write(path: string, rendered: R): Promise<WriteStep<W>>;
  /**
   * The photo was written: status saved, its files kept for its next save. Gives why the run
   * must stop even so (a file beside it could not be written), or null.
   */
  saved(item: SaveAllItem, path: string, written: W): string | null;
  /** Its name was taken: the photo stays to do, with the doubt why. */
  taken(item: SaveAllItem): void;
  /** Before each photo: how many are behind, of how many, and the one now written. */
  progress(done: number, total: number, item: SaveAllItem): void;
  /** Asked before each photo: whether Cancel was pressed. */
  cancelled(): boolean;
}

export interface SaveAllEnd {
  readonly outcome: 'finished' | 'cancelled' | 'failed';
  /** How many were written, and how many found their name taken. */
  readonly written: number;
  readonly taken: number;
  /** Why the run stopped, in the tool's words ("Could not save 1042.jpg: the disk is full"); null unless it failed. */
  readonly failure: string | null;
}

/** How many renders run ahead of the write: enough to keep the host's workers busy while one photo is written. */
export const rendersAhead = 2;

/** Runs the plan to its end, a Cancel, or the first failure; never throws. */
export async function runSaveAll<R, W>(
  items: readonly SaveAllItem[],
  steps: SaveAllSteps<R, W>,
  failureOf: (fileName: string, error: unknown) => string,
  ahead = rendersAhead,
): Promise<SaveAllEnd> {
  const renders = new Map<number, Promise<WriteStep<R>>>();
  const renderOf = (at: number) => {
    let render = renders.get(at);
    if (render === undefined) {
      render = steps.render(items[at]);
      renders.set(at, render);
    }
    return render;
  };
  let written = 0;
  let taken = 0;
  const end = (outcome: SaveAllEnd['outcome'], failure: string | null = null): SaveAllEnd => ({ outcome, written, taken, failure });

  for (let at = 0; at < items.length; at++) {
    if (steps.cancelled()) return end('cancelled');
    const item = items[at];
    steps.progress(at, items.length, item);
    for (let next = at; next < Math.min(items.length, at + 1 + ahead); next++) renderOf(next);
    let path: string;
    let free: boolean;
    try {
      path = await steps.outputPath(item.fileName);
      free = !(await steps.isTaken(path));
    } catch (error) {
      return end('failed', failureOf(item.fileName, error));
    }
    if (!free) {
      // Its render ahead is let go unwritten; a render gives its failure as a value, never throws.
      renders.delete(at);
      steps.taken(item);
      taken++;
      continue;
    }
    const rendered = await renderOf(at);
    renders.delete(at);
    if (!rendered.ok) return end('failed', rendered.message);
    const write = await steps.write(path, rendered.value);
    if (!write.ok && write.taken) {
      // Made by someone else since the look just before.
      steps.taken(item);
      taken++;
      continue;
    }
    if (!write.ok) return end('failed', write.message);
    const failure = steps.saved(item, path, write.value);
    written++;
    if (failure !== null) return end('failed', failure);
  }
  return end('finished');
}
