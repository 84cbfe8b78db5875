// The stand-in host must answer like the native one, or the browser tests prove nothing.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startTestHost, serializeStore, joinParts } from './testHost.mjs';

describe('store file format', () => {
  test('writes the settings record in byte order with two-space indent and no final newline', () => {
    const text = serializeStore({
      settings: { renameRule: 'last-word', outputWidth: 600, outputHeight: 800, jpegQuality: 92, destinationDir: 'C:\\Photos\\Out' },
    });
    assert.equal(
      text,
      '{\n  "settings": {\n    "destinationDir": "C:\\\\Photos\\\\Out",\n    "jpegQuality": 92,\n    "outputHeight": 800,\n' +
        '    "outputWidth": 600,\n    "renameRule": "last-word"\n  }\n}',
    );
  });

  for (const [value, expected] of [
    [{}, '{}'],
    [{ a: [] }, '{\n  "a": []\n}'],
    [{ zoom: 1, Zoom: 2, b: 100.5 }, '{\n  "Zoom": 2,\n  "b": 100.5,\n  "zoom": 1\n}'],
    [{ 10: 'x', 9: 'y', a: null }, '{\n  "10": "x",\n  "9": "y",\n  "a": null\n}'],
    [{ é: 1, z: 2 }, '{\n  "z": 2,\n  "é": 1\n}'],
  ]) {
    test(`serialises ${JSON.stringify(value)}`, () => assert.equal(serializeStore(value), expected));
  }
});

describe('path join', () => {
  for (const [parts, expected] of [
    [['/a/b', 'c.jpg'], '/a/b/c.jpg'],
    [['/a/b/', 'c.jpg'], '/a/b/c.jpg'],
    [['/a/./b', '../c'], '/a/c'],
    [['/a', 'b/'], '/a/b'],
    [['/'], '/'],
  ]) {
    test(`joins ${JSON.stringify(parts)}`, () => assert.equal(joinParts(parts), expected));
  }
});

describe('serving and the bridge', () => {
  let host;
  let dir;
  const ipc = (op, body) =>
    fetch(new URL(`/ipc/${op}`, host.url), { method: 'POST', body: JSON.stringify(body), headers: { 'Content-Type': 'application/json' } });

  before(async () => {
    dir = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-host-'));
    host = await startTestHost({ configDir: path.join(dir, 'config'), pickFolder: async () => dir, failOperations: ['readFile'] });
  });
  after(async () => {
    await host.close();
    await fs.rm(dir, { recursive: true, force: true });
  });

  test('answers unknown paths with 404 like the host, sends its policy, and types the wasm module', async () => {
    const unknown = await fetch(new URL('/no/such/thing?x=1', host.url));
    assert.equal(unknown.status, 404);
    const page = await fetch(new URL('/?x=1', host.url));
    assert.equal(page.headers.get('content-type'), 'text/html');
    assert.match(page.headers.get('content-security-policy'), /^default-src 'self'; .*frame-ancestors 'none'; base-uri 'none'; form-action 'none'$/);
    const wasm = await fetch(new URL('/mediapipe/wasm/vision_wasm_internal.wasm', host.url));
    assert.equal(wasm.headers.get('content-type'), 'application/wasm');
    await wasm.arrayBuffer();
  });

  test('keeps, saves and rewrites the store at close', async () => {
    const handle = await (await ipc('storeOpen', { fileName: 'settings.json', autoSave: false })).json();
    assert.equal(await (await ipc('storeOpen', { fileName: 'settings.json', autoSave: false })).json(), handle);
    assert.deepEqual(await (await ipc('storeGet', { store: handle, key: 'settings' })).json(), [null, false]);
    await ipc('storeSet', { store: handle, key: 'settings', value: { b: 1, a: 2 } });
    await assert.rejects(fs.readFile(path.join(dir, 'config', 'settings.json')));
    await ipc('storeSave', { store: handle });
    assert.equal(await fs.readFile(path.join(dir, 'config', 'settings.json'), 'utf8'), '{\n  "settings": {\n    "a": 2,\n    "b": 1\n  }\n}');
  });

  test('writes files whole and reports failures as status 500 with the text', async () => {
    const target = path.join(dir, 'out file.jpg');
    const written = await fetch(new URL('/ipc/writeFile', host.url), {
      method: 'POST',
      body: new Uint8Array([1, 2, 3]),
      headers: { path: encodeURIComponent(target), options: '{}' },
    });
    assert.equal(written.status, 200);
    assert.deepEqual([...(await fs.readFile(target))], [1, 2, 3]);
    assert.equal(await (await ipc('fileExists', { path: target })).json(), true);
    const refused = await ipc('readFile', { path: target });
    assert.equal(refused.status, 500);
    assert.equal(await refused.text(), 'refused by test host');
    const missing = await ipc('listDirectory', { path: path.join(dir, 'gone') });
    assert.equal(missing.status, 500);
  });

  test('records the dialog titles and the folders they open in', async () => {
    assert.equal(await (await ipc('pickFolder', { title: 'Pick' })).json(), dir);
    assert.equal(await (await ipc('pickFolder', { title: 'Again', folder: dir })).json(), dir);
    assert.deepEqual(host.pickFolderTitles, ['Pick', 'Again']);
    assert.deepEqual(host.chooserFolders, [null, dir]);
  });

  test('records a folder opened in the file manager, and refuses what is not a folder', async () => {
    assert.equal((await ipc('openFolder', { path: dir })).status, 200);
    const file = path.join(dir, 'plain.txt');
    await fs.writeFile(file, 'x');
    for (const notAFolder of [file, path.join(dir, 'gone')]) {
      const refused = await ipc('openFolder', { path: notAFolder });
      assert.equal(refused.status, 500);
      assert.equal(await refused.text(), `not a folder: ${notAFolder}`);
    }
    assert.deepEqual(host.openedFolders, [dir]);
  });
});

describe('reading a file with a limit', () => {
  let host;
  let dir;
  const read = (body) =>
    fetch(new URL('/ipc/readFile', host.url), { method: 'POST', body: JSON.stringify(body), headers: { 'Content-Type': 'application/json' } });

  before(async () => {
    dir = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-host-'));
    host = await startTestHost({ configDir: path.join(dir, 'config') });
    await fs.writeFile(path.join(dir, 'big.csv'), '');
    await fs.truncate(path.join(dir, 'big.csv'), 2_500_000);
  });
  after(async () => {
    await host.close();
    await fs.rm(dir, { recursive: true, force: true });
  });

  for (const [maxBytes, status, text] of [
    [undefined, 200, null],
    [2_500_000, 200, null],
    [2_400_000, 413, 'it is 2.5 MB; the largest accepted is 2.4 MB'],
    [2_000_000, 413, 'it is 2.5 MB; the largest accepted is 2 MB'],
  ]) {
    test(`answers a file of 2.5 MB read with maxBytes ${maxBytes} with ${status}`, async () => {
      const reply = await read({ path: path.join(dir, 'big.csv'), ...(maxBytes === undefined ? {} : { maxBytes }) });
      assert.equal(reply.status, status);
      if (status === 200) {
        assert.equal((await reply.arrayBuffer()).byteLength, 2_500_000);
        return;
      }
      assert.equal(reply.headers.get('X-Error-Code'), 'FILE_TOO_LARGE');
      assert.equal(await reply.text(), text);
    });
  }
});
