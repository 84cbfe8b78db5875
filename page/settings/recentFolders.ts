// The folders last chosen in the native choosers, per purpose, kept in the settings file beside
// the settings record: each chooser opens where the user last was for the same thing, and the
// idle screen can offer the last few photo folders again. Nothing is stored until a chooser is used.

import { get, writable } from 'svelte/store';
import { pickFile, pickFolder, storeGet, storeSet } from '../host/hostBridge';
import { openSettingsFile } from './settings';

export type FolderPurpose = 'photos' | 'destination' | 'roster';

export interface RecentFolders {
  /** The last photo folders, newest first, at most `recentPhotoFolderCount`. */
  photos: readonly string[];
  destination: string | null;
  /** The folder the last roster file was chosen in. */
  roster: string | null;
}

export const recentPhotoFolderCount = 5;
export const noRecentFolders: RecentFolders = Object.freeze({ photos: [], destination: null, roster: null });

const recentFoldersKey = 'recentFolders';

/** The recent folders of this run; every chooser answer sets a new record. */
export const recentFoldersStore = writable<RecentFolders>(noRecentFolders);

function isPath(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0;
}

/** A stored value read leniently: what is not a path is left out. */
export function recentFoldersOf(value: unknown): RecentFolders {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return noRecentFolders;
  const stored = value as Record<string, unknown>;
  const photos = Array.isArray(stored.photos) ? [...new Set(stored.photos.filter(isPath))] : [];
  return {
    photos: photos.slice(0, recentPhotoFolderCount),
    destination: isPath(stored.destination) ? stored.destination : null,
    roster: isPath(stored.roster) ? stored.roster : null,
  };
}

/** The record after `folder` was chosen for `purpose`: a photo folder goes first, once. */
export function withChosenFolder(recent: RecentFolders, purpose: FolderPurpose, folder: string): RecentFolders {
  if (purpose !== 'photos') return { ...recent, [purpose]: folder };
  return { ...recent, photos: [folder, ...recent.photos.filter((known) => known !== folder)].slice(0, recentPhotoFolderCount) };
}

/** Where the chooser for `purpose` opens; null leaves it to the host (the home folder). */
export function startFolderOf(recent: RecentFolders, purpose: FolderPurpose): string | null {
  return purpose === 'photos' ? (recent.photos[0] ?? null) : recent[purpose];
}

/** The folder that holds the file; the root for a file directly in it. */
export function folderOfFile(path: string): string {
  const cut = path.lastIndexOf('/');
  return cut <= 0 ? '/' : path.slice(0, cut);
}

/** Reads the stored record into the store; a failure leaves no recent folders. */
export async function loadRecentFolders(): Promise<RecentFolders> {
  let recent = noRecentFolders;
  try {
    const [value, exists] = await storeGet(await openSettingsFile(), recentFoldersKey);
    if (exists) recent = recentFoldersOf(value);
  } catch (error) {
    console.error('recent folders unavailable', error);
  }
  recentFoldersStore.set(recent);
  return recent;
}

// Kept in the store only: the file is written with the next save of the settings, or at exit.
/** Notes a folder used for the purpose without a chooser: a dropped folder, a recent one opened again. */
export async function remember(purpose: FolderPurpose, folder: string): Promise<void> {
  const recent = withChosenFolder(get(recentFoldersStore), purpose, folder);
  recentFoldersStore.set(recent);
  try {
    await storeSet(await openSettingsFile(), recentFoldersKey, recent);
  } catch (error) {
    console.error('recent folders not kept', error);
  }
}

/** The native folder chooser, opened in the last folder chosen for the purpose; the chosen folder, or null. */
export async function chooseFolder(purpose: FolderPurpose, title: string): Promise<string | null> {
  const folder = await pickFolder(title, startFolderOf(get(recentFoldersStore), purpose));
  if (typeof folder === 'string') await remember(purpose, folder);
  return folder;
}

/** The native file chooser, opened in the folder of the last file chosen for the purpose. */
export async function chooseFile(
  purpose: FolderPurpose,
  title: string,
  filterName: string,
  patterns: readonly string[],
): Promise<string | null> {
  const file = await pickFile(title, filterName, patterns, startFolderOf(get(recentFoldersStore), purpose));
  if (typeof file === 'string') await remember(purpose, folderOfFile(file));
  return file;
}
