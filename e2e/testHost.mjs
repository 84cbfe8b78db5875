// A stand-in for the native host, for browser tests: serves the built page and the MediaPipe
// files, and answers the whole /ipc bridge in Node against the real file system, so a test
// can drive the page in Chromium with real folders and a scripted folder dialog.

import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const pageRoot = path.join(repoRoot, 'build', 'page');
const wasmRoot = path.join(repoRoot, 'node_modules', '@mediapipe', 'tasks-vision', 'wasm');
const modelRoot = path.join(repoRoot, 'mediapipe');

/** The host's own Content-Security-Policy, read from its source so the two never differ. */
async function hostContentSecurityPolicy() {
  const source = await fs.readFile(path.join(repoRoot, 'src', 'app', 'origin.hpp'), 'utf8');
  const declaration = /kContentSecurityPolicy =([^;]*(?:;[^;]*)*?);\n/.exec(source)?.[1];
  if (!declaration) throw new Error('no kContentSecurityPolicy in src/app/origin.hpp');
  return [...declaration.matchAll(/"([^"]*)"/g)].map((match) => match[1]).join('');
}

const contentTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
};

/** Compares two texts by their UTF-8 bytes, the order in which the store writes object members. */
function byteOrder(a, b) {
  return Buffer.compare(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));
}

/**
 * The store file's text: two-space indent, members sorted by byte order at every level, no
 * final line break. Written by hand because JavaScript objects put integer-like keys first.
 */
export function serializeStore(value, indent = '') {
  if (value === null || typeof value !== 'object') return JSON.stringify(value) ?? 'null';
  const inner = indent + '  ';
  if (Array.isArray(value)) {
    if (value.length === 0) return '[]';
    return `[\n${value.map((item) => inner + serializeStore(item, inner)).join(',\n')}\n${indent}]`;
  }
  const keys = Object.keys(value).sort(byteOrder);
  if (keys.length === 0) return '{}';
  const members = keys.map((key) => `${inner}${JSON.stringify(key)}: ${serializeStore(value[key], inner)}`);
  return `{\n${members.join(',\n')}\n${indent}}`;
}

/** Joins like the host: "." and ".." resolved lexically, no trailing separator. */
/**
 * The host's output render with ImageMagick: the crop in whole pixels of the upright photo, white
 * outside it and where it is transparent, scaled with a Lanczos filter, as a JPEG.
 */
async function renderOutput({ path: photo, crop, width, height, quality, dpi }) {
  await fs.access(photo);
  const x = Math.round(crop.x);
  const y = Math.round(crop.y);
  const cropWidth = Math.max(1, Math.round(crop.x + crop.width) - x);
  const cropHeight = Math.max(1, Math.round(crop.y + crop.height) - y);
  const offset = (value) => (value < 0 ? `${value}` : `+${value}`);
  const { stdout } = await promisify(execFile)(
    'convert',
    [photo, '-auto-orient', '-colorspace', 'sRGB', '-background', 'white', '-alpha', 'remove', '-alpha', 'off',
      '-define', `distort:viewport=${cropWidth}x${cropHeight}${offset(x)}${offset(y)}`, '-virtual-pixel', 'white',
      '-filter', 'Point', '-distort', 'SRT', '0', '+repage', '-filter', 'Lanczos', '-resize', `${width}x${height}!`,
      '-quality', String(quality), '-strip', ...(dpi ? ['-units', 'PixelsPerInch', '-density', String(dpi)] : []), 'jpg:-'],
    { encoding: 'buffer', maxBuffer: 1 << 28 },
  );
  return stdout;
}

/** A failure of the picture in a file, with the code the host sends for it. */
function pictureError(code, message) {
  return Object.assign(new Error(message), { code, status: 422 });
}

/** "200 MB", "8 MB", "1.5 MB", as the host says a size when it refuses a large file. */
export function megabytes(bytes) {
  return `${Number((bytes / 1e6).toPrecision(bytes < 1e6 ? 1 : 3))} MB`;
}

/** The host's refusal of a file larger than a read accepts. */
function tooLargeError(size, maxBytes) {
  const message = `it is ${megabytes(size)}; the largest accepted is ${megabytes(maxBytes)}`;
  return Object.assign(new Error(message), { code: 'FILE_TOO_LARGE', status: 413 });
}

const pngSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/**
 * The host's preview with ImageMagick: the photo upright, sRGB over white, scaled with a Lanczos
 * filter to fit maxWidth × maxHeight (never enlarged), as RGBA rows, and the sizes the host sends.
 */
async function previewPhoto({ path: photo, maxWidth, maxHeight }) {
  const bytes = await fs.readFile(photo);
  if (bytes.length === 0) throw pictureError('PICTURE_EMPTY', 'the file is empty');
  const format = bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff ? 'jpeg' : bytes.subarray(0, 8).equals(pngSignature) ? 'png' : null;
  if (format === null) throw pictureError('NOT_A_PICTURE', 'not a JPEG or PNG picture');
  const source = `${format}:${photo}`;
  const run = (command, args) => promisify(execFile)(command, args, { encoding: 'buffer', maxBuffer: 1 << 30 });
  try {
    const { stdout: header } = await run('identify', ['-format', '%w %h %[orientation]', source]);
    const [storedWidth, storedHeight, orientation] = header.toString('utf8').split(' ');
    const turned = ['LeftTop', 'RightTop', 'RightBottom', 'LeftBottom'].includes(orientation);
    const photoWidth = Number(turned ? storedHeight : storedWidth);
    const photoHeight = Number(turned ? storedWidth : storedHeight);
    const factor = Math.min(1, maxWidth / photoWidth, maxHeight / photoHeight);
    const width = Math.max(1, Math.round(photoWidth * factor));
    const height = Math.max(1, Math.round(photoHeight * factor));
    // Warnings count: a picture cut short fails instead of coming out grey below the cut.
    const { stdout: pixels } = await run('convert', [
      '-regard-warnings', source, '-auto-orient', '-colorspace', 'sRGB', '-background', 'white', '-alpha', 'remove',
      '-alpha', 'off', '-filter', 'Lanczos', '-resize', `${width}x${height}!`, '-alpha', 'on', '-depth', '8', 'rgba:-',
    ]);
    return { photoWidth, photoHeight, width, height, pixels };
  } catch (error) {
    throw pictureError('PICTURE_DAMAGED', `the picture is damaged: ${String(error.stderr ?? error)}`);
  }
}

export function joinParts(parts) {
  const joined = path.posix.join(...parts);
  return joined.length > 1 && joined.endsWith('/') ? joined.slice(0, -1) : joined;
}

/** Who a file is, like the host's identity: device, inode, size and modification time in nanoseconds. */
export function identityOf(status) {
  const nanoseconds = String(status.mtimeNs % 1000000000n).padStart(9, '0');
  return `${status.dev}:${status.ino}:${status.size}:${status.mtimeNs / 1000000000n}.${nanoseconds}`;
}

/** "20261216-101500" in local time, as the host stamps a damaged settings file kept aside. */
function damageStamp(date = new Date()) {
  const two = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
}

/** Like the host: a damaged file is renamed aside, an unreadable one is left and never written. */
async function readStoreFile(file) {
  let text;
  try {
    text = await fs.readFile(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return { data: {}, problem: null };
    return { data: {}, problem: { keptAs: path.basename(file), writable: false } };
  }
  try {
    const parsed = JSON.parse(text);
    if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) return { data: parsed, problem: null };
  } catch {
    // Not JSON: kept aside below.
  }
  const keptAs = `${path.basename(file)}.damaged-${damageStamp()}`;
  await fs.rename(file, path.join(path.dirname(file), keptAs));
  return { data: {}, problem: { keptAs, writable: true } };
}

/**
 * Starts the stand-in host on a random local port.
 * - configDir: the folder that holds the store files (settings.json).
 * - pickFolder: async (title) => path | null, answers the folder dialog; replaceable later
 *   through host.pickFolder. host.pickFile answers the file dialog the same way (null unless set).
 * - failModels: answer 404 for every /mediapipe/ file, so the face models fail to load.
 * - failOperations: names of /ipc operations that answer 500 with "refused by test host".
 * host.hold(operation) holds every call of that /ipc operation until the function it gives is called.
 * Every dialog title asked for is recorded in host.pickFolderTitles, and the folder each dialog
 * was to open in (null when none was given) in host.chooserFolders. A folder the page asks to
 * show in the file manager is recorded in host.openedFolders, and refused unless it is a folder.
 */
export async function startTestHost({ configDir, pickFolder = async () => null, failModels = false, failOperations = [] }) {
  const stores = new Map(); // file name -> { handle, file, data }
  const storesByHandle = new Map();
  let nextHandle = 1;

  const host = {
    url: '',
    pickFolder,
    pickFolderTitles: [],
    chooserFolders: [],
    openedFolders: [],
    pickFile: async () => null,
    failModels,
    failOperations: new Set(failOperations),
    holds: new Map(),
    hold(operation) {
      let release;
      host.holds.set(operation, new Promise((done) => (release = done)));
      return () => {
        host.holds.delete(operation);
        release();
      };
    },
    /** The store files as the host writes them at exit. */
    async flushStores() {
      for (const store of stores.values()) if (store.problem?.writable !== false) await writeStore(store);
    },
    close: undefined,
  };

  async function writeStore(store) {
    if (store.problem && !store.problem.writable) throw new Error(`${path.basename(store.file)} could not be read; it was left as it is`);
    await fs.mkdir(path.dirname(store.file), { recursive: true });
    await fs.writeFile(store.file, serializeStore(store.data));
  }

  function storeFor(handle) {
    const store = storesByHandle.get(handle);
    if (!store) throw new Error(`unknown store ${handle}`);
    return store;
  }

  const jsonOperations = {
    async pickFolder({ title, folder = null }) {
      host.pickFolderTitles.push(title);
      host.chooserFolders.push(folder);
      return (await host.pickFolder(title)) ?? null;
    },
    async pickFile({ title, patterns, folder = null }) {
      host.chooserFolders.push(folder);
      return (await host.pickFile(title, patterns)) ?? null;
    },
    async openFolder({ path: folder }) {
      const found = await fs.stat(folder).catch(() => null);
      if (!found?.isDirectory()) throw new Error(`not a folder: ${folder}`);
      host.openedFolders.push(folder);
      return null;
    },
    async listDirectory({ path: folder }) {
      const entries = await fs.readdir(folder, { withFileTypes: true });
      return entries.map((entry) => ({
        name: entry.name,
        path: joinParts([folder, entry.name]),
        isFile: entry.isFile(),
        isDirectory: entry.isDirectory(),
        isSymlink: entry.isSymbolicLink(),
      }));
    },
    async fileExists({ path: target }) {
      try {
        await fs.lstat(target);
        return true;
      } catch {
        return false;
      }
    },
    async fileIdentity({ path: target }) {
      try {
        return identityOf(await fs.lstat(target, { bigint: true }));
      } catch (error) {
        if (error.code === 'ENOENT' || error.code === 'ENOTDIR') return null;
        throw error;
      }
    },
    async joinPath({ parts }) {
      return joinParts(parts);
    },
    async storeOpen({ fileName }) {
      let store = stores.get(fileName);
      if (!store) {
        const file = path.join(configDir, fileName);
        store = { handle: nextHandle++, file, ...(await readStoreFile(file)) };
        stores.set(fileName, store);
        storesByHandle.set(store.handle, store);
      }
      return store.handle;
    },
    async storeGet({ store, key }) {
      const data = storeFor(store).data;
      return Object.hasOwn(data, key) ? [data[key], true] : [null, false];
    },
    async storeSet({ store, key, value }) {
      storeFor(store).data = { ...storeFor(store).data, [key]: value };
      return null;
    },
    async storeProblem({ store }) {
      return storeFor(store).problem;
    },
    async storeSave({ store }) {
      await writeStore(storeFor(store));
      return null;
    },
  };

  async function readBody(request) {
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    return Buffer.concat(chunks);
  }

  async function answerIpc(operation, request, response) {
    const body = await readBody(request);
    if (host.failOperations.has(operation)) throw new Error('refused by test host');
    await host.holds.get(operation);
    if (operation === 'readFile') {
      const { path: file, maxBytes } = JSON.parse(body.toString('utf8'));
      // Like the host: a file over the caller's limit is refused before any of it is read.
      if (typeof maxBytes === 'number') {
        const { size } = await fs.stat(file);
        if (size > maxBytes) throw tooLargeError(size, maxBytes);
      }
      const bytes = await fs.readFile(file);
      response.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      response.end(bytes);
      return;
    }
    if (operation === 'previewPhoto') {
      const preview = await previewPhoto(JSON.parse(body.toString('utf8')));
      response.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'X-Photo-Width': preview.photoWidth,
        'X-Photo-Height': preview.photoHeight,
        'X-Picture-Width': preview.width,
        'X-Picture-Height': preview.height,
      });
      response.end(preview.pixels);
      return;
    }
    if (operation === 'renderOutput') {
      const args = JSON.parse(body.toString('utf8'));
      response.writeHead(200, { 'Content-Type': 'image/jpeg' });
      // The real host keeps a render made ahead for the save; this one keeps nothing, so a save
      // renders for itself and a render ahead has nothing to do.
      response.end(args.ahead === true ? Buffer.alloc(0) : await renderOutput(args));
      return;
    }
    if (operation === 'writeFile') {
      // Replaced atomically: a reader never sees half a file.
      const target = decodeURIComponent(request.headers['path'] ?? '');
      const temp = path.join(path.dirname(target), `.${path.basename(target)}.${process.pid}.tmp`);
      // {"replace": false} keeps whatever is at the path, as the host does, and fails with EEXIST.
      const keep = JSON.parse(request.headers['options'] || '{}').replace === false;
      try {
        await fs.writeFile(temp, body);
        if (keep) await fs.link(temp, target);
        else await fs.rename(temp, target);
      } finally {
        await fs.rm(temp, { force: true });
      }
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(identityOf(await fs.lstat(target, { bigint: true }))));
      return;
    }
    const handler = jsonOperations[operation];
    if (!handler) throw new Error(`unknown operation ${operation}`);
    const result = await handler(body.length ? JSON.parse(body.toString('utf8')) : {});
    response.writeHead(200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(result ?? null));
  }

  const policy = await hostContentSecurityPolicy();

  async function serveFile(response, file) {
    const bytes = await fs.readFile(file);
    const type = contentTypes[path.extname(file).toLowerCase()] ?? 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type, 'Content-Security-Policy': policy });
    response.end(bytes);
  }

  async function answerResource(urlPath, response) {
    if (urlPath.startsWith('/mediapipe/')) {
      const rest = urlPath.slice('/mediapipe/'.length);
      let file = null;
      if (rest.startsWith('wasm/')) file = path.join(wasmRoot, path.basename(rest));
      else if (/^[^/]+\.(task|tflite)$/.test(rest)) file = path.join(modelRoot, rest);
      if (host.failModels || !file) {
        response.writeHead(404, { 'Content-Type': 'text/plain' });
        response.end('not found');
        return;
      }
      await serveFile(response, file);
      return;
    }
    const relative = path.posix.normalize(urlPath).replace(/^\/+/, '') || 'index.html';
    const candidate = path.join(pageRoot, relative);
    const inside = candidate.startsWith(pageRoot + path.sep);
    const stat = inside ? await fs.stat(candidate).catch(() => null) : null;
    if (!stat?.isFile()) {
      // Like the host: the page is one document, served at no other address.
      response.writeHead(404, { 'Content-Type': 'text/plain', 'Content-Security-Policy': policy });
      response.end(`not found: ${urlPath}`);
      return;
    }
    await serveFile(response, candidate);
  }

  const server = http.createServer(async (request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    try {
      if (request.method === 'POST' && urlPath.startsWith('/ipc/')) {
        await answerIpc(urlPath.slice('/ipc/'.length), request, response);
      } else {
        await answerResource(urlPath, response);
      }
    } catch (error) {
      // Like the host: a system failure carries its code beside the text.
      const code = typeof error?.code === 'string' && /^[A-Z_]+$/.test(error.code) ? { 'X-Error-Code': error.code } : {};
      if (!response.headersSent) response.writeHead(error?.status ?? 500, { 'Content-Type': 'text/plain', ...code });
      response.end(error instanceof Error ? error.message : String(error));
    }
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  host.url = `http://127.0.0.1:${server.address().port}/`;
  host.close = async () => {
    // Like the host at exit: every opened store is written once more.
    await host.flushStores().catch(() => {});
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  };
  return host;
}
