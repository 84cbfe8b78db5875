// Saving the photo on screen: the output name's conflict test, the overwrite question's answers,
// and rendering the crop to a JPEG of the output size.

import type { CropRect } from '../analysis/types';
import { fileExists, writeFile } from '../host/hostBridge';
import { isValidName, keepBothPath, lastPathComponent, outputPath, trimName } from './naming';

/** The crop of the image drawn over a whole width × height surface and encoded as JPEG. */
export async function renderJpeg(
  image: CanvasImageSource,
  crop: CropRect,
  width: number,
  height: number,
  quality: number,
): Promise<Uint8Array> {
  // The settings accept fractional sizes; a surface has whole pixels.
  const surfaceWidth = Math.round(width);
  const surfaceHeight = Math.round(height);
  const surface = new OffscreenCanvas(surfaceWidth, surfaceHeight);
  const context = surface.getContext('2d');
  if (!context) throw new Error('2d canvas unavailable');
  context.drawImage(image, crop.x, crop.y, crop.width, crop.height, 0, 0, surfaceWidth, surfaceHeight);
  const blob = await surface.convertToBlob({ type: 'image/jpeg', quality });
  return new Uint8Array(await blob.arrayBuffer());
}

/** The settings a save reads, at the moment it reads them. */
export interface OutputSettings {
  destinationDir: string | null;
  outputWidth: number;
  outputHeight: number;
  /** Percent. */
  jpegQuality: number;
}

/** The photo on screen and the crop a save writes of it. */
export interface PhotoOnScreen {
  index: number;
  image: ImageBitmap;
  crop: CropRect;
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
  pendingOverwrite(): string | null;
  setPendingOverwrite(path: string | null): void;
  /** Full path of the photo's last write in this batch, or null. */
  lastWrittenPath(index: number): string | null;
  /** Status "saved", `savedAs` replaced, and the full path kept for the next conflict test. */
  markSaved(index: number, savedAs: string, path: string): void;
  nextPhoto(): void;
}

/** What saving needs of the host and the image services. */
export interface SavingServices {
  outputPath(folder: string, name: string): Promise<string>;
  keepBothPath(folder: string, name: string): Promise<string>;
  fileExists(path: string): Promise<boolean>;
  writeFile(path: string, bytes: Uint8Array): Promise<void>;
  renderJpeg(image: ImageBitmap, crop: CropRect, width: number, height: number, quality: number): Promise<Uint8Array>;
  /** Leaves no element focused, so the name field does not take the question's keys. */
  dropFocus(): void;
}

export const hostSavingServices: SavingServices = {
  outputPath,
  keepBothPath,
  fileExists,
  writeFile,
  renderJpeg,
  dropFocus: () => (document.activeElement as HTMLElement | null)?.blur?.(),
};

export interface Saving {
  /** Save: asks first when the file exists and is not this photo's own last output. */
  savePhoto(): Promise<void>;
  /** Renders and writes the photo on screen, then marks it saved and moves on. */
  writeOutput(path: string): Promise<void>;
  /** "Overwrite": writes to the path in question. */
  overwrite(): Promise<void>;
  /** "Keep both": writes to the first free numbered name. */
  keepBoth(): Promise<void>;
  /** "Cancel": closes the question and changes nothing else. */
  cancelOverwrite(): void;
}

/**
 * Saving for one page. While a write runs, Save and the question's answers do nothing, so a save
 * writes once and moves the batch on once; failures leave everything as it was.
 */
export function createSaving(page: SavingPage, services: SavingServices = hostSavingServices): Saving {
  // Set while a save waits on the host before its write, so a repeated Enter or B starts nothing.
  let preparing = false;

  const stillOnScreen = (photo: PhotoOnScreen) => page.onScreen()?.image === photo.image;

  async function writeOutput(path: string): Promise<void> {
    const photo = page.onScreen();
    if (!photo || page.isSaving()) return;
    page.setSaving(true);
    try {
      const { outputWidth, outputHeight, jpegQuality } = page.settings();
      const bytes = await services.renderJpeg(photo.image, photo.crop, outputWidth, outputHeight, jpegQuality / 100);
      await services.writeFile(path, bytes);
    } catch {
      return;
    } finally {
      page.setSaving(false);
    }
    page.setPendingOverwrite(null);
    page.markSaved(photo.index, lastPathComponent(path), path);
    // The move is relative to the photo written, and happens only while it is still the current one.
    if (page.currentIndex() === photo.index) page.nextPhoto();
  }

  /** Runs the host look-ups of a save, and its write when they give a path for the same photo. */
  async function whilePreparing(findPath: (photo: PhotoOnScreen) => Promise<string | null>): Promise<void> {
    if (preparing || page.isSaving()) return;
    const photo = page.onScreen();
    if (!photo) return;
    preparing = true;
    let path: string | null;
    try {
      path = await findPath(photo);
    } catch {
      path = null;
    } finally {
      preparing = false;
    }
    if (path !== null && stillOnScreen(photo)) await writeOutput(path);
  }

  return {
    writeOutput,

    savePhoto: () => {
      const { destinationDir } = page.settings();
      if (!isValidName(page.name()) || !destinationDir) return Promise.resolve();
      return whilePreparing(async (photo) => {
        const path = await services.outputPath(destinationDir, trimName(page.name()));
        // The photo's own last output is replaced without asking; any other file is asked about,
        // also one of the same name in a destination folder changed since.
        if (page.lastWrittenPath(photo.index) === path || !(await services.fileExists(path))) return path;
        if (stillOnScreen(photo)) {
          services.dropFocus();
          page.setPendingOverwrite(path);
        }
        return null;
      });
    },

    overwrite: async () => {
      const path = page.pendingOverwrite();
      if (path === null || preparing) return;
      await writeOutput(path);
    },

    keepBoth: () => {
      const { destinationDir } = page.settings();
      if (page.pendingOverwrite() === null || !destinationDir) return Promise.resolve();
      return whilePreparing(() => services.keepBothPath(destinationDir, trimName(page.name())));
    },

    cancelOverwrite: () => {
      if (!page.isSaving() && !preparing) page.setPendingOverwrite(null);
    },
  };
}
