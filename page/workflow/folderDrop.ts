// A folder dropped on the window from a file manager: which one it is, or why it is refused.
// WebKitGTK hands the drop over as a text/uri-list of file:// URIs; a file or several items are
// refused, since a batch is one folder.

import { errorCode, plainReason } from '../host/failureText';

export const dropRefusal = 'Drop one folder of photos';

export type DroppedFolder = { kind: 'folder'; path: string } | { kind: 'refused' };

/** The local path a file:// URI names, percent-decoded; null for anything else. */
export function pathOfFileUri(uri: string): string | null {
  const match = /^file:\/\/(?:localhost)?(\/[^?#]*)$/i.exec(uri.trim());
  if (!match) return null;
  let path: string;
  try {
    path = decodeURIComponent(match[1]);
  } catch {
    // Bytes that are not UTF-8 cannot become a path the host is given as text.
    return null;
  }
  if (path.includes('\0')) return null;
  return path.length > 1 ? path.replace(/\/+$/, '') || '/' : path;
}

/**
 * What a drop carries: its uri-list (comment lines aside) must name exactly one local path, and
 * the drop hold one item. Whether the path is a folder is only known when it is listed.
 */
export function droppedFolder(uriList: string | null, itemCount: number): DroppedFolder {
  const uris = (uriList ?? '')
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
  if (uris.length !== 1 || itemCount > 1) return { kind: 'refused' };
  const path = pathOfFileUri(uris[0]);
  return path === null ? { kind: 'refused' } : { kind: 'folder', path };
}

/** Why a folder dropped or offered again could not be listed; one that is gone says so by its name. */
export function folderFailure(folder: string, error: unknown): string {
  const code = errorCode(error);
  if (code === 'ENOENT') return `The folder ${folder} is no longer there.`;
  if (code === 'ENOTDIR') return dropRefusal;
  return `Could not read ${folder}: ${plainReason(error)}`;
}
