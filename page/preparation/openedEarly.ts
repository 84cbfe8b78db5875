// The first photo of a batch starts opening as soon as it is known, before the rest of a large
// folder is sorted: the host decodes it meanwhile. Its preparation then takes the open under way.
import type { PhotoImage } from '../analysis/types';
import { openPhoto } from './photoPicture';

let early: { path: string; picture: Promise<PhotoImage> } | null = null;

/** Starts opening a photo now; an earlier one not taken is let go once it has opened. */
export function openEarly(path: string, open: (path: string) => Promise<PhotoImage> = openPhoto): void {
  dropEarly();
  early = { path, picture: open(path) };
  // A failure is told to whoever takes the open; untaken, it is nobody's to tell.
  early.picture.catch(() => {});
}

/** Opens a photo, taking the open started early for it when there is one. */
export function openPhotoOrEarly(path: string, open: (path: string) => Promise<PhotoImage> = openPhoto): Promise<PhotoImage> {
  if (early?.path === path) {
    const { picture } = early;
    early = null;
    return picture;
  }
  return open(path);
}

/** Lets an open started early go, closing its picture once it arrives. */
export function dropEarly(): void {
  if (early === null) return;
  early.picture.then((image) => image.picture.close(), () => {});
  early = null;
}
