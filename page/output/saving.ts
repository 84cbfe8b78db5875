// Saving the photo on screen: the output name's conflict test, the overwrite question's answers,
// and writing the output the host renders from the photo file.

import type { CropRect } from '../crop/cropRect';
import type { PhotoImage } from '../analysis/types';
import { fileIdentity, renderOutput, writeFile, type FileIdentity, type WriteOptions } from '../host/hostBridge';
import { outputRequestOf, type OutputRequest, type OutputSettings } from './outputRequest';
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

/** The overwrite question: the file in question, and the photo, crop and name as they were at Save. */
export interface OverwriteQuestion {
  path: string;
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
  /**
   * Status "saved", `savedAs` replaced, and the write kept for the next conflict test; `crop` is
   * what was written, `replaced` whether a file was there before it: answered Overwrite, or the
   * photo's own output written again.
   */
  markSaved(index: number, savedAs: string, path: string, identity: FileIdentity, crop: CropRect, replaced: boolean): void;
  /** The amber line above the save bar; null takes it away. */
  setSaveFailure(message: string | null): void;
  nextPhoto(): void;
}

/** What saving needs of the host and the image services. */
export interface SavingServices {
  outputPath(folder: string, name: string): Promise<string>;
  keepBothPath(folder: string, name: string): Promise<string>;
  fileIdentity(path: string): Promise<FileIdentity | null>;
  /** Writes the file whole; with `replace` false it fails with EEXIST rather than replace one that is there. */
  writeFile(path: string, bytes: Uint8Array, options?: WriteOptions): Promise<FileIdentity>;
  /** The crop of the photo file scaled to width × height (Lanczos) and encoded as JPEG at quality 1–100. */
  renderOutput(request: OutputRequest): Promise<Uint8Array>;
}

export const hostSavingServices: SavingServices = { outputPath, keepBothPath, fileIdentity, writeFile, renderOutput };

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

/** An output made for a write: the crop it holds, at the output's shape, and the JPEG's bytes. */
export interface RenderedOutput {
  crop: CropRect;
  bytes: Uint8Array;
}

/** A step of a write: its value, or why it failed in the tool's words; `taken` when a file was in the way. */
export type WriteStep<T> = { ok: true; value: T } | { ok: false; message: string; taken: boolean };

/**
 * The first half of every write: the crop of the photo file rendered as the output under these
 * settings. A failure is said of the output file `fileName`, as the photo's.
 */
export async function renderPhotoOutput(
  services: Pick<SavingServices, 'renderOutput'>,
  photoPath: string,
  crop: CropRect,
  settings: OutputSettings,
  fileName: string,
): Promise<WriteStep<RenderedOutput>> {
  try {
    const request = outputRequestOf(photoPath, crop, settings);
    return { ok: true, value: { crop: request.crop, bytes: await services.renderOutput(request) } };
  } catch (error) {
    return { ok: false, message: saveFailureMessage(fileName, error, 'photo'), taken: false };
  }
}

/**
 * The second half: the rendered output written whole to the path, giving who the file is just
 * after. With `replace` false a file that is there is left as it is and the step says it is taken.
 */
export async function writeRenderedOutput(
  services: Pick<SavingServices, 'writeFile'>,
  path: string,
  rendered: RenderedOutput,
  replace = true,
): Promise<WriteStep<FileIdentity>> {
  try {
    return { ok: true, value: await services.writeFile(path, rendered.bytes, replace ? undefined : { replace: false }) };
  } catch (error) {
    return { ok: false, message: saveFailureMessage(lastPathComponent(path), error), taken: !replace && errorCode(error) === 'EEXIST' };
  }
}

/** A written output: who the file is just after the write, and the crop it holds. */
export interface WrittenOutput {
  identity: FileIdentity;
  crop: CropRect;
}

/** A save's whole write: rendered, then written to the path. */
export async function renderAndWrite(
  services: Pick<SavingServices, 'renderOutput' | 'writeFile'>,
  path: string,
  photoPath: string,
  crop: CropRect,
  settings: OutputSettings,
): Promise<WriteStep<WrittenOutput>> {
  const rendered = await renderPhotoOutput(services, photoPath, crop, settings, lastPathComponent(path));
  if (!rendered.ok) return rendered;
  const written = await writeRenderedOutput(services, path, rendered.value);
  return written.ok ? { ok: true, value: { identity: written.value, crop: rendered.value.crop } } : written;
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
   * Renders and writes the photo as it was taken; `report` tells where a failure is shown, and
   * `replacing` whether a file is known to be at the path.
   */
  async function write(path: string, photo: PhotoOnScreen, report: (message: string) => void, replacing: boolean): Promise<void> {
    if (page.isSaving()) return;
    page.setSaving(true);
    let written: WriteStep<WrittenOutput>;
    try {
      written = await renderAndWrite(services, path, photo.path, photo.crop, page.settings());
    } finally {
      page.setSaving(false);
    }
    if (!written.ok) {
      report(written.message);
      return;
    }
    page.setQuestion(null);
    page.setSaveFailure(null);
    page.markSaved(photo.index, lastPathComponent(path), path, written.value.identity, written.value.crop, replacing);
    // The move is relative to the photo written, and happens only while it is still the current one.
    if (page.currentIndex() === photo.index) page.nextPhoto();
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
      const looked = await lookUp(async () => {
        const path = await services.outputPath(destinationDir, name);
        const identity = await services.fileIdentity(path);
        // The photo's own last output, unchanged on disk, is replaced without asking; any other
        // file is asked about: another photo's output, a file changed since, one in a changed folder.
        const conflict = identity !== null && !isOwnUnchangedOutput(page.writtenFile(path), photo.index, identity);
        return { path, conflict, exists: identity !== null };
      }, report);
      if (!looked || !stillOnScreen(photo)) return;
      const { path, conflict, exists } = looked.found;
      if (conflict) page.setQuestion({ path, photo, name, failure: null });
      else await write(path, photo, (message) => page.setSaveFailure(message), exists);
    }),

    overwrite: tracked(async () => {
      const question = liveQuestion();
      if (question) await write(question.path, question.photo, reportInQuestion(question), true);
    }),

    keepBoth: tracked(async () => {
      const question = liveQuestion();
      const { destinationDir } = page.settings();
      if (!question || !destinationDir) return;
      const report = reportInQuestion(question);
      const looked = await lookUp(
        () => services.keepBothPath(destinationDir, question.name),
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
