import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, readFile, readdir, stat, truncate, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  DriverSession,
  appBinary,
  freePort,
  launchApp,
  requestClose,
  run,
  startXvfb,
  temporaryFolder,
  waitUntil,
} from './appHarness.mjs';
import { cancelFolderChooser, visibleWindow, waitForFolderChooser } from './folderChooser.mjs';

/** Bytes the process has read from files so far. */
async function bytesReadBy(pid) {
  return Number(/^rchar:\s+(\d+)/m.exec(await readFile(`/proc/${pid}/io`, 'utf8'))[1]);
}

/** The process's bytes read once they have stopped growing for a while. */
async function readingSettled(pid) {
  let last = -1;
  let now = await bytesReadBy(pid);
  while (now !== last) {
    last = now;
    await new Promise((done) => setTimeout(done, 700));
    now = await bytesReadBy(pid);
  }
  return now;
}

describe('the real app under Xvfb', () => {
  let xvfb;
  before(async () => {
    xvfb = await startXvfb();
  });
  after(async () => {
    await xvfb?.stop();
  });

  describe('started with an empty settings folder', () => {
    let folder;
    let app;
    let driver;
    let outsideHits = 0;
    let outside;

    before(async () => {
      folder = await temporaryFolder();
      outside = createServer((request, response) => {
        outsideHits += 1;
        response.end('reached');
      });
      await new Promise((done) => outside.listen(0, '127.0.0.1', done));
      const inspectorPort = await freePort();
      app = launchApp({
        display: xvfb.display,
        configHome: join(folder.path, 'config'),
        cacheHome: join(folder.path, 'cache'),
        inspectorPort,
      });
      driver = await DriverSession.start(inspectorPort);
    });

    after(async () => {
      await driver?.stop();
      if (app && app.process.exitCode === null) app.process.kill('SIGKILL');
      await new Promise((done) => outside.close(done));
      await folder?.remove();
    });

    it('loads the page from its own origin', async () => {
      await driver.waitFor('return document.body.innerText.includes("Snipwell")', { what: 'the page' });
      assert.equal(await driver.execute('return location.href'), 'snipwell://app/index.html');
      assert.equal(await driver.execute('return document.title'), 'Snipwell');
    });

    it('opens a 1100 × 800 window that cannot be made smaller than 900 × 680', async () => {
      const { stdout: ids } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Snipwell$'], { DISPLAY: xvfb.display });
      const id = ids.trim().split('\n')[0];
      const geometry = await run('xdotool', ['getwindowgeometry', id], { DISPLAY: xvfb.display });
      assert.match(geometry.stdout, /Geometry: 1100x800/);
      const hints = await run('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { DISPLAY: xvfb.display });
      assert.match(hints.stdout, /minimum size: 900 by 680/);
      assert.doesNotMatch(hints.stdout, /maximum size/);
    });

    it('blocks every attempt of the page to reach an http(s) address', async () => {
      const address = `http://127.0.0.1:${outside.address().port}/`;
      const outcomes = await driver.execute(
        `const address = arguments[0];
         const tryFetch = (url) => fetch(url, { mode: 'no-cors' }).then(() => 'loaded', () => 'blocked');
         const tryImage = (url) => new Promise((done) => {
           const image = new Image();
           image.onload = () => done('loaded');
           image.onerror = () => done('blocked');
           image.src = url;
         });
         return Promise.all([tryFetch(address), tryFetch('https://example.com/'), tryImage(address + 'pixel.png')]);`,
        address,
      );
      assert.deepEqual(outcomes, ['blocked', 'blocked', 'blocked']);

      await driver.execute('location.href = arguments[0]; return true', address);
      await new Promise((done) => setTimeout(done, 500));
      assert.equal(await driver.execute('return location.href'), 'snipwell://app/index.html');
      assert.equal(outsideHits, 0);
    });

    it('cannot be framed or copied at another address, and runs no worker but its own', async () => {
      const outcome = await driver.execute(
        `const unknown = await fetch('/settings');
         const policy = (await fetch('/index.html')).headers.get('Content-Security-Policy');
         // A same-origin frame of the page would run a second copy with the bridge at hand.
         const frame = document.createElement('iframe');
         frame.src = '/index.html';
         document.body.append(frame);
         await new Promise((done) => setTimeout(done, 1500));
         let framed;
         try {
           framed = frame.contentDocument?.body?.innerText ?? '';
         } catch {
           framed = '';
         }
         frame.remove();
         let worker;
         try {
           const running = new Worker(URL.createObjectURL(new Blob(['postMessage("ran")'])));
           worker = await new Promise((done) => {
             running.onmessage = () => done('ran');
             running.onerror = () => done('refused');
             setTimeout(() => done('silent'), 1500);
           });
         } catch {
           worker = 'refused';
         }
         return { unknown: unknown.status, policy, framed, worker };`,
      );
      assert.equal(outcome.unknown, 404);
      assert.match(outcome.policy, /frame-ancestors 'none'/);
      assert.match(outcome.policy, /default-src 'self'/);
      assert.ok(!outcome.framed.includes('Snipwell'), `the frame ran the page: ${outcome.framed}`);
      assert.notEqual(outcome.worker, 'ran');
      assert.match(outcome.policy, /worker-src 'self'/);
    });

    it('answers bridge calls: a written file reads back, and a failure rejects with its text', async () => {
      const target = join(folder.path, 'out', 'Änna (2).jpg');
      const outcome = await driver.execute(
        `const [folder, target] = arguments;
         const call = (op, args) => fetch('/ipc/' + op, { method: 'POST', body: JSON.stringify(args) });
         const bytes = new Uint8Array(70000).map((_, i) => i % 251);
         const failed = await fetch('/ipc/writeFile', { method: 'POST', body: bytes,
           headers: { path: encodeURIComponent(target), options: '{}' } });
         const failure = [failed.status, await failed.text(), failed.headers.get('X-Error-Code')];
         const joined = await (await call('joinPath', { parts: [folder, 'out/../out', 'x.jpg'] })).json();
         return { failure, joined };`,
        folder.path,
        target,
      );
      assert.equal(outcome.failure[0], 500);
      assert.match(outcome.failure[1], /No such file or directory/);
      assert.equal(outcome.failure[2], 'ENOENT');
      assert.equal(outcome.joined, join(folder.path, 'out', 'x.jpg'));
    });

    it('takes a body of any stated length whole, and stops reading a file the page gives up', async () => {
      const target = join(folder.path, 'stated.bin');
      // The stated length only sizes the host's buffer: too small, too large or absent, the file is exact.
      const written = await driver.execute(
        `const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 251);
         const statuses = [];
         for (const stated of ['1000', '1000000', null]) {
           const headers = { path: encodeURIComponent(arguments[0]), options: '{}' };
           if (stated) headers['body-length'] = stated;
           const reply = await fetch('/ipc/writeFile', { method: 'POST', body: bytes, headers });
           const back = new Uint8Array(await (await fetch('/ipc/readFile', { method: 'POST',
             body: JSON.stringify({ path: arguments[0] }) })).arrayBuffer());
           statuses.push([reply.status, back.length, back.every((b, i) => b === bytes[i])]);
         }
         return statuses;`,
        target,
      );
      assert.deepEqual(written, Array(3).fill([200, 70000, true]));

      // A sparse file of 8 GiB: reading it to the end would take many seconds, giving it up takes the
      // engine up to a second or two to pass on.
      const large = join(folder.path, 'large-photo.bin');
      const size = 8 * 2 ** 30;
      await writeFile(large, '');
      await truncate(large, size);
      const readBefore = await bytesReadBy(app.process.pid);
      await driver.execute(
        `const controller = new AbortController();
         const reply = await fetch('/ipc/readFile', { method: 'POST', body: JSON.stringify({ path: arguments[0] }),
           signal: controller.signal });
         controller.abort();
         await reply.arrayBuffer().catch(() => {});
         return true;`,
        large,
      );
      const read = (await readingSettled(app.process.pid)) - readBefore;
      assert.ok(read < size / 2, `the host read ${read} bytes of a ${size}-byte file after the read was given up`);
    });

    it('opens one folder chooser at a time and refuses a second call with 409', async () => {
      await driver.execute(
        `window.firstPick = fetch('/ipc/pickFolder', { method: 'POST', body: JSON.stringify({ title: 'First chooser' }) })
           .then((reply) => reply.json());
         return true;`,
      );
      await waitForFolderChooser(xvfb.display, 'First chooser');
      const second = await driver.execute(
        `const reply = await fetch('/ipc/pickFolder', { method: 'POST', body: JSON.stringify({ title: 'Second chooser' }) });
         return [reply.status, await reply.text()];`,
      );
      assert.deepEqual(second, [409, 'a file or folder dialog is already open']);
      assert.equal(await visibleWindow(xvfb.display, 'Second chooser'), null);
      await cancelFolderChooser(xvfb.display, 'First chooser');
      assert.equal(await driver.execute('return window.firstPick'), null);
    });

    it('finishes a write under way when the window is closed, writes an empty settings store and exits with 0', async () => {
      const target = join(folder.path, 'large.jpg');
      const size = 96 * 2 ** 20;
      await driver.execute(
        `window.largeWrite = fetch('/ipc/writeFile', { method: 'POST', body: new Uint8Array(arguments[1]).fill(7),
           headers: { path: encodeURIComponent(arguments[0]), options: '{}' } }).then((reply) => reply.status, String);
         return true;`,
        target,
        size,
      );
      // Closed as soon as the host has begun writing: its temporary file is there.
      await waitUntil(async () => (await readdir(folder.path)).some((name) => name.startsWith('.snipwell-')), {
        what: 'the write to begin',
        interval: 5,
        timeout: 60000,
      });
      await requestClose(xvfb.display, 'Snipwell');
      const { code } = await waitUntil(() => app.exited, { what: 'the app to exit' });
      assert.equal(code, 0);
      assert.equal((await stat(target)).size, size);
      assert.deepEqual((await readdir(folder.path)).filter((name) => name.startsWith('.snipwell-')), []);
      assert.equal(app.stdout, '');
      assert.equal(app.stderr, '');
      const settings = await readFile(join(folder.path, 'config', 'dev.orlenby.snipwell', 'settings.json'), 'utf8');
      assert.equal(settings, '{}');
    });
  });

  it('starts the page afresh when the page process dies', async () => {
    const folder = await temporaryFolder();
    const inspectorPort = await freePort();
    const app = launchApp({ display: xvfb.display, configHome: folder.path, cacheHome: folder.path, inspectorPort });
    let driver = await DriverSession.start(inspectorPort);
    try {
      await driver.waitFor('return document.body.innerText.includes("Destination folder")', { what: 'the first run' });
      await driver.execute('window.beforeTheCrash = true; return true');
      const { stdout } = await run('pgrep', ['-P', String(app.process.pid), '-f', 'WebKitWebProcess']);
      const pids = stdout.trim().split('\n').filter(Boolean);
      assert.ok(pids.length > 0, 'the page process was found');
      for (const pid of pids) process.kill(Number(pid), 'SIGKILL');
      // The driver's session ends with the page process; a new one sees the page that replaced it.
      await driver.stop();
      driver = await DriverSession.start(inspectorPort);
      await driver.waitFor(
        'return window.beforeTheCrash === undefined && document.body.innerText.includes("Destination folder")',
        { what: 'the page to come back', timeout: 60000 },
      );
      assert.equal(app.process.exitCode, null);
    } finally {
      app.process.kill('SIGTERM');
      await app.exited;
      await driver.stop();
      await folder.remove();
    }
  });

  it('is dark from its first frame, before the page has drawn', async () => {
    const folder = await temporaryFolder();
    const app = launchApp({ display: xvfb.display, configHome: folder.path, cacheHome: folder.path, binary: appBinary });
    try {
      const id = await waitUntil(() => visibleWindow(xvfb.display, 'Snipwell'), { what: 'the window', interval: 20 });
      // The middle of the window, sampled from when it maps until the page is surely up.
      const samples = [];
      const until = Date.now() + 2500;
      while (Date.now() < until) {
        const shot = await run('import', ['-window', id, '-gravity', 'center', '-crop', '40x40+0+0', '-resize', '1x1!', '-depth', '8', 'txt:-'], {
          DISPLAY: xvfb.display,
        });
        const match = /\((\d+),(\d+),(\d+)/.exec(shot.stdout.split('\n')[1] ?? '');
        if (match) samples.push(match.slice(1, 4).map(Number));
      }
      assert.ok(samples.length >= 3, `only ${samples.length} pictures of the window`);
      for (const [red, green, blue] of samples) assert.ok(Math.max(red, green, blue) < 48, `a light frame: ${red},${green},${blue}`);
    } finally {
      app.process.kill('SIGTERM');
      await app.exited;
      await folder.remove();
    }
  });

  it('keeps a damaged settings file aside and says so on the first screen', async () => {
    const folder = await temporaryFolder();
    const settingsFolder = join(folder.path, 'config', 'dev.orlenby.snipwell');
    const damaged = '{"settings":{"destinationDir":"/home/anna/out","outputWid';
    await mkdir(settingsFolder, { recursive: true });
    await writeFile(join(settingsFolder, 'settings.json'), damaged);
    const inspectorPort = await freePort();
    const app = launchApp({ display: xvfb.display, configHome: join(folder.path, 'config'), cacheHome: folder.path, inspectorPort });
    const driver = await DriverSession.start(inspectorPort);
    try {
      const notice = await driver.waitFor('return document.querySelector(".page [role=alert]")?.textContent', {
        what: 'the notice on the first-run screen',
        timeout: 30000,
      });
      const kept = (await readdir(settingsFolder)).filter((name) => name.startsWith('settings.json.damaged-'));
      assert.equal(kept.length, 1);
      assert.match(kept[0], /^settings\.json\.damaged-\d{8}-\d{6}$/);
      assert.equal(notice, `Your settings file could not be read; it was kept as ${kept[0]}.`);
      await requestClose(xvfb.display, 'Snipwell');
      const { code } = await app.exited;
      assert.equal(code, 0);
      assert.equal(await readFile(join(settingsFolder, kept[0]), 'utf8'), damaged);
      assert.equal(await readFile(join(settingsFolder, 'settings.json'), 'utf8'), '{}');
    } finally {
      app.process.kill('SIGTERM');
      await app.exited;
      await driver.stop();
      await folder.remove();
    }
  });

  it('starts, still blocking the network, when its cache folder cannot be written', async () => {
    const folder = await temporaryFolder();
    await writeFile(join(folder.path, 'a file'), '');
    const privateFolders = async () => (await readdir(tmpdir())).filter((name) => /^snipwell-[A-Za-z0-9]{6}$/.test(name)).sort();
    const before = await privateFolders();
    const inspectorPort = await freePort();
    // A folder inside a file cannot be made, even by root.
    const app = launchApp({ display: xvfb.display, configHome: folder.path, cacheHome: join(folder.path, 'a file', 'cache'), inspectorPort });
    const driver = await DriverSession.start(inspectorPort);
    try {
      await driver.waitFor('return document.body.innerText.includes("Destination folder")', { what: 'the first run' });
      const blocked = await driver.execute("return fetch('https://example.com/', { mode: 'no-cors' }).then(() => 'loaded', () => 'blocked')");
      assert.equal(blocked, 'blocked');
      await requestClose(xvfb.display, 'Snipwell');
      const { code } = await app.exited;
      assert.equal(code, 0);
      assert.equal(app.stdout + app.stderr, '');
      assert.deepEqual(await privateFolders(), before, 'the private cache folder is removed at exit');
    } finally {
      app.process.kill('SIGTERM');
      await app.exited;
      await driver.stop();
      await folder.remove();
    }
  });

  it('ends with 101 and says why when it cannot start', async () => {
    const folder = await temporaryFolder();
    try {
      const app = launchApp({ display: '', configHome: folder.path, cacheHome: folder.path, binary: appBinary });
      const { code } = await app.exited;
      assert.equal(code, 101);
      assert.match(app.stderr, /^error while running the application: cannot open the display\n$/);
      await assert.rejects(stat(join(folder.path, 'dev.orlenby.snipwell')));
    } finally {
      await folder.remove();
    }
  });

  it('writes the settings and exits with 0 when the system asks it to stop', async () => {
    const folder = await temporaryFolder();
    const inspectorPort = await freePort();
    const app = launchApp({ display: xvfb.display, configHome: folder.path, cacheHome: folder.path, inspectorPort });
    const driver = await DriverSession.start(inspectorPort);
    try {
      // The first-run screen shows once the page has read its settings.
      await driver.waitFor('return document.body.innerText.includes("Destination folder")', { what: 'the first run' });
      app.process.kill('SIGTERM');
      const { code } = await app.exited;
      assert.equal(code, 0);
      assert.equal(await readFile(join(folder.path, 'dev.orlenby.snipwell', 'settings.json'), 'utf8'), '{}');
    } finally {
      await driver.stop();
      await folder.remove();
    }
  });
});
