// Saving the photo on screen: the output name's conflict test, the overwrite question's answers,
// and writing the output the host renders from the photo file, with its print sheet beside it.

import type { CropRect } from '../crop/cropRect';
import type { PhotoImage } from '../analysis/types';
import type { LoweredOutput } from '../batch/batch';
import {
  fileIdentity,
  renderOutput,
  renderSheet,
  writeFile,
  type FileIdentity,
  type RenderedOutput,
  type SheetRequest,
  type WriteOptions,
} from '../host/hostBridge';
import { loweredOutputOf } from './loweredOutput';
import { outputRequestOf, type OutputRequest, type OutputSettings } from './outputRequest';
import { sheetPathOf, sheetRequestOf } from './printSheet';
import { printSheetOf } from '../settings/printSheetSettings';
import { errorCode, saveFailureMessage } from '../host/failureText';
import { isValidName, keepBothPath, lastPathComponent, outputName, outputPath } from '../naming/naming';

/** The photo on screen and the crop a save writes of it. */
export interface PhotoOnScreen {
  index: number;
  image: PhotoImage;
  crop: CropRect;
  /** The photo's file, which the host renders the output from. */
  path: string;
}

/**
 * The overwrite question: where the photo goes, the print sheet beside it (or null), which of the
 * two exist and are not this photo's own, and the photo, crop and name as they were at Save.
 */
export interface OverwriteQuestion {
  path: string;
  sheetPath: string | null;
  existing: readonly string[];
  /** Whether a file is at the photo's path, its own output included: Overwrite then replaces it. */
  photoExists: boolean;
  photo: PhotoOnScreen;
  /** Trimmed. */
  name: string;
  /** Why the last answer could not be written, shown inside the question. */
  failure: string | null;
}

/** Which photo of the batch last wrote a file, and who the file was just after that write. */
export interface WrittenFile {
  index: number;
  identity: FileIdentity;
}

/** One save as written: the photo's file, and its sheet's. */
export interface SavedOutput {
  savedAs: string;
  path: string;
  identity: FileIdentity;
  /** What was written. */
  crop: CropRect;
  /** Whether a file was at its path before it: answered Overwrite, or the photo's own output written again. */
  replaced: boolean;
  /** The print sheet written beside it, or null. */
  sheet: { path: string; identity: FileIdentity } | null;
  /** What a file-size cap made of the output, or null. */
  lowered: LoweredOutput | null;
}

/** The page as saving sees it. */
export interface SavingPage {
  /** Null while a photo loads. */
  onScreen(): PhotoOnScreen | null;
  currentIndex(): number;
  name(): string;
  settings(): OutputSettings;
  isSaving(): boolean;
  setSaving(saving: boolean): void;
  question(): OverwriteQuestion | null;
  setQuestion(question: OverwriteQuestion | null): void;
  /** The last write of this batch to the path, or null. */
  writtenFile(path: string): WrittenFile | null;
  /** Status "saved", `savedAs` replaced, and the writes kept for the next conflict test. */
  markSaved(index: number, saved: SavedOutput): void;
  /** The amber line above the save bar; null takes it away. */
  setSaveFailure(message: string | null): void;
  nextPhoto(): void;
}

/** What saving needs of the host and the image services. */
export interface SavingServices {
  outputPath(folder: string, name: string): Promise<string>;
  /** The first free numbered name whose `besides` paths are free as well. */
  keepBothPath(folder: string, name: string, besides?: (path: string) => string[]): Promise<string>;
  fileIdentity(path: string): Promise<FileIdentity | null>;
  /** Writes the file whole; with `replace` false it fails with EEXIST rather than replace one that is there. */
  writeFile(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<FileIdentity>;
  /** The crop of the photo file scaled to width × height (Lanczos), encoded as JPEG within its limits. */
  renderOutput(request: OutputRequest): Promise<RenderedOutput>;
  /** The print sheet of the output's bytes. */
  renderSheet(output: Uint8Array, sheet: SheetRequest): Promise<Uint8Array>;
}

export const hostSavingServices: SavingServices = { outputPath, keepBothPath, fileIdentity, writeFile, renderOutput, renderSheet };

export interface Saving {
  /** Save: asks first when the file exists and is not this photo's own unchanged output. */
  savePhoto(): Promise<void>;
  /** Renders and writes the photo on screen, then marks it saved and moves on. */
  writeOutput(path: string): Promise<void>;
  /** "Overwrite": writes the photo that asked to the path in question. */
  overwrite(): Promise<void>;
  /** "Keep both": writes the photo that asked to the first free numbered name. */
  keepBoth(): Promise<void>;
  /** "Cancel": closes the question and changes nothing else. */
  cancelOverwrite(): void;
  /** Settles once no save, answer or write is under way, also one that starts while it waits. */
  settled(): Promise<void>;
}

/** A save ready to be written: the request, the output the host rendered of it, and its print sheet when the settings ask for one. */
export interface RenderedSave {
  request: OutputRequest;
  output: RenderedOutput;
  sheetBytes: Uint8Array | null;
}

/** A written save, and why its sheet could not be written, or null. */
export interface WrittenSave {
  saved: SavedOutput;
  sheetFailure: string | null;
}

/** A step of a save: its value, or why it failed in the tool's words; `taken` when a file was in the way. */
export type WriteStep<T> = { ok: true; value: T } | { ok: false; message: string; taken: boolean };

/**
 * The first half of every save: the crop of the photo file rendered as the output under these
 * settings, and its sheet. A failure is said of the output file `fileName`, as the photo's.
 */
export async function renderSave(
  services: Pick<SavingServices, 'renderOutput' | 'renderSheet'>,
  photoPath: string,
  crop: CropRect,
  settings: OutputSettings,
  fileName: string,
): Promise<WriteStep<RenderedSave>> {
  try {
    const request = outputRequestOf(photoPath, crop, settings);
    const output = await services.renderOutput(request);
    const sheet = sheetRequestOf(settings, output);
    const sheetBytes = sheet === null ? null : await services.renderSheet(output.bytes, sheet);
    return { ok: true, value: { request, output, sheetBytes } };
  } catch (error) {
    return { ok: false, message: saveFailureMessage(fileName, error, 'photo'), taken: false };
  }
}

/**
 * The second half: the photo written whole to the path, then its sheet beside it; `replacing`
 * says whether a file is known to be at the photo's path. A sheet that cannot be written leaves
 * the photo written, with the reason. With `replace` false nothing at either path is replaced:
 * a photo's file in the way fails the step as taken.
 */
export async function writeSave(
  services: Pick<SavingServices, 'writeFile'>,
  path: string,
  rendered: RenderedSave,
  replacing: boolean,
  replace = true,
): Promise<WriteStep<WrittenSave>> {
  const options = replace ? undefined : { replace: false };
  let identity: FileIdentity;
  try {
    identity = await services.writeFile(path, rendered.output.bytes, options);
  } catch (error) {
    return { ok: false, message: saveFailureMessage(lastPathComponent(path), error), taken: !replace && errorCode(error) === 'EEXIST' };
  }
  const saved: SavedOutput = {
    savedAs: lastPathComponent(path),
    path,
    identity,
    crop: rendered.request.crop,
    replaced: replacing,
    sheet: null,
    lowered: loweredOutputOf(rendered.request, rendered.output),
  };
  let sheetFailure: string | null = null;
  if (rendered.sheetBytes !== null) {
    const sheetPath = sheetPathOf(path);
    try {
      saved.sheet = { path: sheetPath, identity: await services.writeFile(sheetPath, rendered.sheetBytes, options) };
    } catch (error) {
      sheetFailure = saveFailureMessage(lastPathComponent(sheetPath), error);
    }
  }
  return { ok: true, value: { saved, sheetFailure } };
}

/** Whether the file at a path is still the one this photo wrote last, untouched since. */
export function isOwnUnchangedOutput(written: WrittenFile | null, index: number, identity: FileIdentity): boolean {
  return written !== null && written.index === index && written.identity === identity;
}

/**
 * Saving for one page. While a write runs, Save and the question's answers do nothing, so a save
 * writes once and moves the batch on once; a failure leaves everything as it was and says why.
 */
export function createSaving(page: SavingPage, services: SavingServices = hostSavingServices): Saving {
  // Set while a save waits on the host before its write, so a repeated Enter or B starts nothing.
  let preparing = false;

  const stillOnScreen = (photo: PhotoOnScreen) =>
    page.onScreen()?.image === photo.image && page.currentIndex() === photo.index;

  /**
   * Renders and writes the photo as it was taken, and its sheet when the settings ask for one;
   * `report` tells where a failure is shown, and `replacing` whether a file is known to be at the
   * photo's path. Nothing is written until both are rendered; a sheet that cannot be written
   * leaves the photo saved, and on screen with the reason, to be saved again.
   */
  async function write(path: string, photo: PhotoOnScreen, report: (message: string) => void, replacing: boolean): Promise<void> {
    if (page.isSaving()) return;
    page.setSaving(true);
    let written: WriteStep<WrittenSave>;
    try {
      const rendered = await renderSave(services, photo.path, photo.crop, page.settings(), lastPathComponent(path));
      written = rendered.ok ? await writeSave(services, path, rendered.value, replacing) : rendered;
    } finally {
      page.setSaving(false);
    }
    if (!written.ok) {
      report(written.message);
      return;
    }
    const { saved, sheetFailure } = written.value;
    page.setQuestion(null);
    page.setSaveFailure(sheetFailure);
    page.markSaved(photo.index, saved);
    // The move is relative to the photo written, and happens only while it is still the current one.
    if (sheetFailure === null && page.currentIndex() === photo.index) page.nextPhoto();
  }

  /** Runs host look-ups before a write; a second call while they run starts nothing. */
  async function lookUp<T>(find: () => Promise<T>, report: (error: unknown) => void): Promise<{ found: T } | null> {
    preparing = true;
    try {
      return { found: await find() };
    } catch (error) {
      report(error);
      return null;
    } finally {
      preparing = false;
    }
  }

  const busy = () => preparing || page.isSaving();

  // Every save, answer and write under way, so a close can wait until the last one has ended.
  const running = new Set<Promise<void>>();
  const tracked =
    <A extends unknown[]>(operation: (...args: A) => Promise<void>) =>
    (...args: A): Promise<void> => {
      const done = operation(...args).finally(() => running.delete(done));
      running.add(done);
      return done;
    };

  /** The question still open and its photo still on screen; a stale question just closes. */
  function liveQuestion(): OverwriteQuestion | null {
    const question = page.question();
    if (question === null || busy()) return null;
    if (!stillOnScreen(question.photo)) {
      page.setQuestion(null);
      return null;
    }
    return question;
  }

  // Cancel waits while an answer runs, so the question is still open when its failure comes back.
  const reportInQuestion = (question: OverwriteQuestion) => (message: string) =>
    page.setQuestion({ ...question, failure: message });

  return {
    writeOutput: tracked(async (path: string) => {
      const photo = page.onScreen();
      if (photo) await write(path, photo, (message) => page.setSaveFailure(message), false);
    }),

    savePhoto: tracked(async () => {
      const { destinationDir } = page.settings();
      const photo = page.onScreen();
      if (!photo || busy() || !isValidName(page.name()) || !destinationDir) return;
      const name = outputName(page.name());
      page.setSaveFailure(null);
      const report = (error: unknown) => {
        if (stillOnScreen(photo)) page.setSaveFailure(saveFailureMessage(`${name}.jpg`, error));
      };
      const withSheet = printSheetOf(page.settings()) !== null;
      const looked = await lookUp(async () => {
        const path = await services.outputPath(destinationDir, name);
        const sheetPath = withSheet ? sheetPathOf(path) : null;
        // The photo's own last output, unchanged on disk, is replaced without asking; any other
        // file is asked about: another photo's output, a file changed since, one in a changed folder.
        // One question covers the photo and its sheet.
        const existing: string[] = [];
        let photoExists = false;
        for (const target of sheetPath === null ? [path] : [path, sheetPath]) {
          const identity = await services.fileIdentity(target);
          if (target === path) photoExists = identity !== null;
          if (identity !== null && !isOwnUnchangedOutput(page.writtenFile(target), photo.index, identity)) existing.push(target);
        }
        return { path, sheetPath, existing, photoExists };
      }, report);
      if (!looked || !stillOnScreen(photo)) return;
      const { path, sheetPath, existing, photoExists } = looked.found;
      if (existing.length > 0) page.setQuestion({ path, sheetPath, existing, photoExists, photo, name, failure: null });
      else await write(path, photo, (message) => page.setSaveFailure(message), photoExists);
    }),

    overwrite: tracked(async () => {
      const question = liveQuestion();
      if (question) await write(question.path, question.photo, reportInQuestion(question), question.photoExists);
    }),

    keepBoth: tracked(async () => {
      const question = liveQuestion();
      const { destinationDir } = page.settings();
      if (!question || !destinationDir) return;
      const report = reportInQuestion(question);
      // Numbered alike: "1042 (2).jpg" and "1042 (2) sheet.jpg", the first number free for both.
      const besides = question.sheetPath !== null ? (candidate: string) => [sheetPathOf(candidate)] : undefined;
      const looked = await lookUp(
        () => services.keepBothPath(destinationDir, question.name, besides),
        (error) => report(saveFailureMessage(`${question.name}.jpg`, error)),
      );
      if (looked && page.question() === question && stillOnScreen(question.photo)) {
        await write(looked.found, question.photo, report, false);
      }
    }),

    cancelOverwrite: () => {
      if (!busy()) page.setQuestion(null);
    },

    settled: async () => {
      while (running.size > 0) await Promise.allSettled([...running]);
    },
  };
}
