// The page's only door to the native host. Every call is a POST to /ipc/<operation> on the
// page's own origin; the host answers with JSON or raw bytes, or with an error status whose
// body is the error's text, which becomes the rejection. A system failure also carries its code
// (ENOENT, ENOSPC, …) in the X-Error-Code header, the same in every locale.

export interface DirectoryEntry {
  name: string;
  /** The folder and the name joined by the host. */
  path: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

/** A handle to one of the host's key-value stores. */
export type StoreHandle = number;

/**
 * Who a file is at one moment: device, inode, size and modification time, as one text. Equal
 * identities mean the file was not replaced or changed in between.
 */
export type FileIdentity = string;

export class HostError extends Error {
  constructor(
    operation: string,
    message: string,
    /** The system's error code, when the failure came from the system. */
    readonly code: string | null = null,
  ) {
    super(message);
    this.name = `HostError(${operation})`;
  }
}

async function post(operation: string, body: BodyInit, headers: Record<string, string> = {}): Promise<Response> {
  let response: Response;
  try {
    response = await fetch(`/ipc/${operation}`, { method: 'POST', body, headers });
  } catch (error) {
    throw new HostError(operation, `host unreachable: ${String(error)}`);
  }
  if (!response.ok) throw new HostError(operation, await response.text(), response.headers.get('X-Error-Code'));
  return response;
}

async function call<T>(operation: string, args: unknown): Promise<T> {
  const response = await post(operation, JSON.stringify(args), { 'Content-Type': 'application/json' });
  return (await response.json()) as T;
}

/**
 * Opens the native folder chooser in `folder` (the home folder when it is null or not a folder);
 * the chosen folder's absolute path, or null when cancelled.
 */
export function pickFolder(title: string, folder: string | null = null): Promise<string | null> {
  return call('pickFolder', { title, ...(folder === null ? {} : { folder }) });
}

/** Opens the native file chooser in `folder`, offering files of these patterns ("*.csv"); the chosen file's path, or null. */
export function pickFile(
  title: string,
  filterName: string,
  patterns: readonly string[],
  folder: string | null = null,
): Promise<string | null> {
  return call('pickFile', { title, filterName, patterns, ...(folder === null ? {} : { folder }) });
}

/** Shows the folder in the desktop's file manager; fails when the path is not an existing folder. */
export async function openFolder(path: string): Promise<void> {
  await call('openFolder', { path });
}

/** One entry per item directly inside the folder, in no particular order. */
export function listDirectory(path: string): Promise<DirectoryEntry[]> {
  return call('listDirectory', { path });
}

/** The code of a read refused because the file is larger than the caller accepts. */
export const fileTooLargeCode = 'FILE_TOO_LARGE';

/** A size as the refusal of a large file says it: "200 MB", "8 MB", "1.5 MB". */
export function megabytes(bytes: number): string {
  return `${Number((bytes / 1e6).toPrecision(bytes < 1e6 ? 1 : 3))} MB`;
}

/**
 * The file's whole content. With `maxBytes`, a larger file is refused with the code
 * FILE_TOO_LARGE and a text such as "it is 200 MB; the largest accepted is 8 MB".
 */
export async function readFile(path: string, options: { maxBytes?: number } = {}): Promise<Uint8Array> {
  const { maxBytes } = options;
  const args = maxBytes === undefined ? { path } : { path, maxBytes };
  const response = await post('readFile', JSON.stringify(args), { 'Content-Type': 'application/json' });
  try {
    if (maxBytes !== undefined && response.body) return await readAtMost(response.body, maxBytes);
    return new Uint8Array(await response.arrayBuffer());
  } catch (error) {
    if (error instanceof HostError) throw error;
    // The host hands the file over piece by piece and stops when it no longer has the size it had
    // at the start; the engine passes on no reason.
    throw new HostError('readFile', 'the file changed while it was read');
  }
}

/**
 * The body, or the refusal of a large file once more than `maxBytes` came: a host that does not
 * check the size itself still costs no more memory than the limit.
 */
async function readAtMost(body: ReadableStream<Uint8Array>, maxBytes: number): Promise<Uint8Array> {
  const reader = body.getReader();
  const chunks: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.byteLength;
    if (length > maxBytes) {
      await reader.cancel();
      throw new HostError('readFile', `it is more than ${megabytes(maxBytes)}; the largest accepted is ${megabytes(maxBytes)}`, fileTooLargeCode);
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  }
  return bytes;
}

/** How a write treats a file already at its path. */
export interface WriteOptions {
  /** False: leave a file that is there as it is and fail with the code EEXIST. Replaces when left out. */
  replace?: boolean;
}

/** Creates or replaces the file with exactly these bytes; never leaves it half written. */
export async function writeFile(path: string, bytes: Uint8Array, options: WriteOptions = {}): Promise<FileIdentity> {
  const response = await post('writeFile', bytes as BodyInit, {
    'Content-Type': 'application/octet-stream',
    // Lets the host take the body into one buffer of the right size.
    'body-length': String(bytes.byteLength),
    path: encodeURIComponent(path),
    options: JSON.stringify(options),
  });
  return (await response.json()) as FileIdentity;
}

/** A photo's preview: its picture as rows of RGBA pixels, and the photo's own upright size. */
export interface PhotoPreview {
  photoWidth: number;
  photoHeight: number;
  width: number;
  height: number;
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

/**
 * The photo turned upright, made sRGB over white and scaled to fit `maxWidth` × `maxHeight`
 * (never enlarged). A file that is empty, holds no JPEG or PNG, or whose picture is cut short or
 * broken fails with the code PICTURE_EMPTY, NOT_A_PICTURE or PICTURE_DAMAGED; a picture too large
 * or too narrow with PICTURE_TOO_LARGE or PICTURE_TOO_SMALL and a text in plain words; anything but
 * a regular file (a named pipe) with NOT_A_FILE.
 */
/**
 * The photo's picture at most `maxWidth` × `maxHeight`. With `keepDecode` false the host does not
 * keep the decode for an output: a picture wanted only for the analysis leaves the kept decode of
 * the photo on screen in place.
 */
export async function previewPhoto(path: string, maxWidth: number, maxHeight: number, keepDecode = true): Promise<PhotoPreview> {
  const args = keepDecode ? { path, maxWidth, maxHeight } : { path, maxWidth, maxHeight, keep: false };
  const response = await post('previewPhoto', JSON.stringify(args), { 'Content-Type': 'application/json' });
  const size = (name: string) => Number(response.headers.get(name));
  const pixels = new Uint8ClampedArray(await response.arrayBuffer());
  return {
    photoWidth: size('X-Photo-Width'),
    photoHeight: size('X-Photo-Height'),
    width: size('X-Picture-Width'),
    height: size('X-Picture-Height'),
    pixels,
  };
}

/** What the host renders of a photo for its output. */
export interface RenderRequest {
  path: string;
  /** In pixels of the photo turned upright; `angle` turns it clockwise about its centre, in degrees. */
  crop: { x: number; y: number; width: number; height: number; angle?: number };
  width: number;
  height: number;
  /** JPEG quality, 1–100. */
  quality: number;
  /** The print resolution the JPEG's JFIF header records, or null for none. */
  dpi: number | null;
  /** The file sizes, in KB, the host keeps the file between; either may be null for no limit. */
  limits?: { minKB: number | null; maxKB: number | null };
  /** How small in pixels the host may make a file over its cap; absent: never smaller than asked. */
  smallest?: { width: number; height: number };
}

/** An output as the host made it: within its file-size limits, at the quality and size that took. */
export interface RenderedOutput {
  bytes: Uint8Array;
  quality: number;
  width: number;
  height: number;
  /** As recorded in the file: scaled with the size, so the photo prints at its document's size. */
  dpi: number | null;
}

/** The code of a render that no quality or size the document takes keeps within its limits. */
export const fileSizeUnreachableCode = 'FILE_SIZE_UNREACHABLE';

/**
 * The output of a photo: its crop scaled to width × height with a Lanczos filter, over white, as
 * a JPEG of that quality, with the print resolution when one is given. With limits, the host
 * lowers the quality (to 40 at the least) or the size, or raises the quality, to keep the file
 * within them, or fails with FILE_SIZE_UNREACHABLE and a text in plain words.
 */
export async function renderOutput(request: RenderRequest): Promise<RenderedOutput> {
  const response = await postRender(request, false);
  const bytes = new Uint8Array(await response.arrayBuffer());
  // A host that keeps no limits says nothing of them: the output is then as asked.
  const figure = (name: string, asked: number | null) => {
    const said = response.headers.get(name);
    return said === null || said === '' ? asked : Number(said);
  };
  return {
    bytes,
    quality: figure('X-Output-Quality', request.quality) ?? request.quality,
    width: figure('X-Output-Width', request.width) ?? request.width,
    height: figure('X-Output-Height', request.height) ?? request.height,
    dpi: figure('X-Output-Dpi', request.dpi),
  };
}

/** A print sheet of an output: the paper by its key ("10x15"), the gap in mm, the output's density. */
export interface SheetRequest {
  paper: string;
  gapMm: number;
  /** The output's print resolution; null prints it at 300 dpi. */
  dpi: number | null;
  /** JPEG quality of the sheet, 1–100. */
  quality: number;
}

/**
 * The sheet of these output bytes: as many copies as fit on the paper at the output's print size,
 * with cut guides, as a JPEG of the paper's size at the output's density. A photo that does not
 * fit once fails with SHEET_TOO_SMALL and a text in plain words.
 */
export async function renderSheet(output: Uint8Array, sheet: SheetRequest): Promise<Uint8Array> {
  const { paper, gapMm, dpi, quality } = sheet;
  const response = await post('renderSheet', output as BodyInit, {
    'Content-Type': 'image/jpeg',
    'body-length': String(output.byteLength),
    options: JSON.stringify({ paper, gapMm, quality, ...(dpi !== null ? { dpi } : {}) }),
  });
  return new Uint8Array(await response.arrayBuffer());
}

/**
 * Renders the output the host would render for a save of this request, and keeps it there
 * instead of sending it: a save of the same crop of the unchanged file is then answered at once.
 */
export async function renderOutputAhead(request: RenderRequest): Promise<void> {
  await postRender(request, true);
}

function postRender(request: RenderRequest, ahead: boolean): Promise<Response> {
  const { path, crop, width, height, quality, dpi, limits, smallest } = request;
  const { x, y, width: cropWidth, height: cropHeight, angle } = crop;
  const args = {
    path,
    // An upright crop is sent as it always was.
    crop: { x, y, width: cropWidth, height: cropHeight, ...(angle ? { angle } : {}) },
    width,
    height,
    quality,
    ...(dpi !== null ? { dpi } : {}),
    ...(limits?.minKB != null ? { minFileKB: limits.minKB } : {}),
    ...(limits?.maxKB != null ? { maxFileKB: limits.maxKB } : {}),
    ...(limits && smallest ? { smallestWidth: smallest.width, smallestHeight: smallest.height } : {}),
    ...(ahead ? { ahead } : {}),
  };
  return post('renderOutput', JSON.stringify(args), { 'Content-Type': 'application/json' });
}

/** True when anything exists at the path. */
export function fileExists(path: string): Promise<boolean> {
  return call('fileExists', { path });
}

/** The identity of whatever is at the path (a link itself, not what it names), or null when nothing is. */
export function fileIdentity(path: string): Promise<FileIdentity | null> {
  return call('fileIdentity', { path });
}

/** The parts joined with the platform's separator, "." and ".." resolved lexically. */
export function joinPath(...parts: string[]): Promise<string> {
  return call('joinPath', { parts });
}

export function storeOpen(fileName: string, options: { autoSave: boolean }): Promise<StoreHandle> {
  return call('storeOpen', { fileName, ...options });
}

/** The stored value and whether the key exists. */
export function storeGet(store: StoreHandle, key: string): Promise<[unknown, boolean]> {
  return call('storeGet', { store, key });
}

export async function storeSet(store: StoreHandle, key: string, value: unknown): Promise<void> {
  await call('storeSet', { store, key, value });
}

/** What was wrong with the store's file at its first open: kept aside under `keptAs`, or left as it is and never written. */
export interface StoreProblem {
  keptAs: string;
  writable: boolean;
  /** Why it could not be used, in plain words ("it is not a regular file"). */
  reason: string;
}

export function storeProblem(store: StoreHandle): Promise<StoreProblem | null> {
  return call('storeProblem', { store });
}

export async function storeSave(store: StoreHandle): Promise<void> {
  await call('storeSave', { store });
}
