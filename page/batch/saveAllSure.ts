// "Save all sure photos" for one page: runs the plan through the write of every save, keeps the
// progress line's state, and marks each photo in the batch's one record through the page.

import { saveFailureMessage } from '../host/failureText';
import type { OutputSettings } from '../output/outputRequest';
import { sheetPathOf } from '../output/printSheet';
import { hostSavingServices, renderSave, writeSave, type SavedOutput, type SavingServices } from '../output/saving';
import { printSheetOf } from '../settings/printSheetSettings';
import type { SaveAllItem } from './saveAllPlan';
import { runSaveAll, type SaveAllEnd } from './saveAllRun';

/** The progress line: a run under way, or how the last one ended. */
export type SaveAllStatus =
  | { readonly kind: 'running'; readonly done: number; readonly total: number; readonly current: string; readonly cancelling: boolean }
  | { readonly kind: 'ended'; readonly end: SaveAllEnd };

/** The page as the run sees it. */
export interface SaveAllPage {
  settings(): OutputSettings;
  /** The photo file of a batch index. */
  photoPath(index: number): string;
  /** Whether a write of the page's own is under way; the run holds the same flag while it lasts. */
  isSaving(): boolean;
  setSaving(saving: boolean): void;
  setStatus(status: SaveAllStatus | null): void;
  status(): SaveAllStatus | null;
  /** The photo was written as sure: status saved, and its files kept for its next conflict test. */
  markSavedAsSure(index: number, saved: SavedOutput): void;
  /** Its output's name was found taken: the photo stays to do, doubtful. */
  markTaken(index: number, fileName: string): void;
}

export interface SaveAll {
  /** Writes the planned photos; does nothing while any write is under way or without a destination. */
  start(items: readonly SaveAllItem[]): Promise<void>;
  /** Stops the run after the file being written. */
  cancel(): void;
  /** Settles once no run is under way. */
  settled(): Promise<void>;
}

const jpg = /\.jpg$/;

export function createSaveAll(page: SaveAllPage, services: SavingServices = hostSavingServices): SaveAll {
  let running: Promise<void> | null = null;
  let cancelRequested = false;

  async function run(items: readonly SaveAllItem[], destination: string, settings: OutputSettings): Promise<void> {
    const withSheet = printSheetOf(settings) !== null;
    const end = await runSaveAll(
      items,
      {
        outputPath: (fileName) => services.outputPath(destination, fileName.replace(jpg, '')),
        // A name is taken when its print sheet's is, too: neither is ever written over.
        isTaken: async (path) => {
          for (const target of withSheet ? [path, sheetPathOf(path)] : [path]) if ((await services.fileIdentity(target)) !== null) return true;
          return false;
        },
        render: (item) => renderSave(services, page.photoPath(item.index), item.crop, settings, item.fileName),
        write: (path, rendered) => writeSave(services, path, rendered, false, false),
        saved: (item, _path, written) => {
          page.markSavedAsSure(item.index, written.saved);
          return written.sheetFailure;
        },
        taken: (item) => page.markTaken(item.index, item.fileName),
        progress: (done, total, item) => page.setStatus({ kind: 'running', done, total, current: item.fileName, cancelling: cancelRequested }),
        cancelled: () => cancelRequested,
      },
      saveFailureMessage,
    );
    page.setStatus({ kind: 'ended', end });
  }

  return {
    start: async (items) => {
      const settings = page.settings();
      const destination = settings.destinationDir;
      if (running !== null || page.isSaving() || !destination || items.length === 0) return;
      cancelRequested = false;
      page.setSaving(true);
      // The settings as they are now hold for the whole run, like those a save by hand reads at its start.
      running = run(items, destination, { ...settings }).finally(() => {
        page.setSaving(false);
        running = null;
      });
      await running;
    },
    cancel: () => {
      const status = page.status();
      if (running === null || status?.kind !== 'running') return;
      cancelRequested = true;
      page.setStatus({ ...status, cancelling: true });
    },
    settled: async () => {
      while (running !== null) await running;
    },
  };
}

const photos = (count: number) => `${count.toLocaleString('en-US')} sure photo${count === 1 ? '' : 's'}`;

function takenText(taken: number): string {
  if (taken === 0) return '';
  return taken === 1 ? ' 1 name was taken: that photo is now doubtful.' : ` ${taken.toLocaleString('en-US')} names were taken: those photos are now doubtful.`;
}

/** The progress line's words. */
export function saveAllLine(status: SaveAllStatus): string {
  if (status.kind === 'running') {
    return status.cancelling ? `Stopping after ${status.current}…` : `Saving ${status.done + 1} of ${status.total}: ${status.current}`;
  }
  const { outcome, written, taken, failure } = status.end;
  if (outcome === 'failed') return `${failure}. Saved ${photos(written)} before it; the rest are still to do.${takenText(taken)}`;
  if (outcome === 'cancelled') return `Cancelled after ${photos(written)}; the rest are still to do.${takenText(taken)}`;
  return `Saved ${photos(written)}.${takenText(taken)}`;
}
