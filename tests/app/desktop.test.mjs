// The app as a desktop application under a window manager (openbox) on a laptop-sized screen:
// its window fits the work area and comes back where it was, Ctrl+Q and Ctrl+W close it, each
// chooser opens where the user last was, the first key after a chooser acts, and a folder can be
// shown in the file manager. Clicks and keys are real X events; nothing refocuses the window.

import assert from 'node:assert/strict';
import { mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';

import {
  clickOnScreen,
  convert,
  pressKeysWhereFocused,
  run,
  screenshot,
  startApp,
  startWindowManager,
  startXvfb,
  stopApp,
  temporaryFolder,
  waitForName,
  waitUntil,
  windowGeometry,
} from './appHarness.mjs';
import { answerFolderChooser, visibleWindow } from './folderChooser.mjs';

const destinationTitle = 'Choose the destination folder for cropped photos';
const photosTitle = 'Choose the folder with the photos to crop';
const buttonXPath = (label) => `//button[normalize-space(.)=${JSON.stringify(label)}]`;
const screen = { width: 1366, height: 768 };

/** The window's frame on the screen: its inside and what openbox draws around it. */
async function frameOf(display) {
  const inside = await windowGeometry(display, 'Snipwell');
  const extents = (await run('xprop', ['-id', inside.id, '_NET_FRAME_EXTENTS'], { DISPLAY: display })).stdout;
  const [left, right, top, bottom] = (/= (.*)$/.exec(extents.trim())?.[1] ?? '0, 0, 0, 0').split(',').map(Number);
  return { inside, left: inside.x - left, top: inside.y - top, right: inside.x + inside.width + right, bottom: inside.y + inside.height + bottom };
}

async function exitOf(session) {
  return waitUntil(() => session.app.exited, { what: 'the app to exit', timeout: 30000 });
}

describe('the desktop window under openbox on a 1366 × 768 screen, in the real app', () => {
  let xvfb;
  let manager;
  let folder;
  let session;
  let shots;
  let settingsPath;
  let destination;
  let photos;
  let opened;
  let environment;

  before(async () => {
    xvfb = await startXvfb({ screen: `${screen.width}x${screen.height}x24` });
    manager = await startWindowManager(xvfb.display);
    folder = await temporaryFolder();
    shots = join(folder.path, 'screenshots');
    settingsPath = join(folder.path, 'config', 'dev.orlenby.snipwell', 'settings.json');
    destination = join(folder.path, 'out');
    photos = join(folder.path, 'photos');
    await Promise.all([mkdir(shots), mkdir(destination), mkdir(join(photos, 'more'), { recursive: true })]);
    await convert('-size', '320x400', 'gradient:#c08060-#406080', join(photos, 'a.jpg'));
    await convert('-size', '320x400', 'gradient:#60c080-#804060', join(photos, 'more', 'b.jpg'));
    // A stand-in file manager, the desktop's default for folders: it notes the folder it was given.
    opened = join(folder.path, 'opened');
    const handler = join(folder.path, 'file-manager.sh');
    await writeFile(handler, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`, { mode: 0o755 });
    await mkdir(join(folder.path, 'data', 'applications'), { recursive: true });
    await mkdir(join(folder.path, 'config'), { recursive: true });
    await writeFile(
      join(folder.path, 'data', 'applications', 'test-file-manager.desktop'),
      `[Desktop Entry]\nType=Application\nName=Test file manager\nExec=${handler} %u\nMimeType=inode/directory;\n`,
    );
    await writeFile(join(folder.path, 'config', 'mimeapps.list'), '[Default Applications]\ninode/directory=test-file-manager.desktop\n');
    environment = { XDG_DATA_HOME: join(folder.path, 'data') };
  });

  after(async () => {
    await stopApp(session);
    if (process.env.SNIPWELL_KEEP_SCREENSHOTS) console.log(`screenshots in ${shots}`);
    await folder?.remove();
    await manager?.stop();
    await xvfb?.stop();
  });

  it('opens its first window inside the work area, shrunk from 1100 × 800', async () => {
    session = await startApp(xvfb.display, folder.path, { environment });
    await session.driver.waitFor('return document.querySelector(".page .path")?.textContent === "not set yet"', {
      what: 'the first-run screen',
      timeout: 30000,
    });
    const frame = await frameOf(xvfb.display);
    assert.ok(frame.left >= 0 && frame.top >= 0 && frame.right <= screen.width && frame.bottom <= screen.height, JSON.stringify(frame));
    assert.equal(frame.inside.width, 1100);
    assert.ok(frame.inside.height < 800 && frame.inside.height >= 680, `height ${frame.inside.height}`);
  });

  it('saves with the first Enter after the first run\'s photo chooser closed', async () => {
    const { driver } = session;
    await clickOnScreen(xvfb.display, driver, buttonXPath('Browse…'));
    await answerFolderChooser(xvfb.display, destinationTitle, destination);
    await driver.waitFor(`return document.querySelector(".page .path")?.textContent === ${JSON.stringify(destination)}`, {
      what: 'the chosen folder on the settings screen',
    });
    await clickOnScreen(xvfb.display, driver, buttonXPath('Save settings'));
    await answerFolderChooser(xvfb.display, photosTitle, photos);
    await waitForName(driver, 'a');
    await screenshot(xvfb.display, join(shots, 'before-enter.png'));
    // Whatever the window manager gave the keyboard to once the chooser closed gets the key.
    await pressKeysWhereFocused(xvfb.display, 'Return');
    await waitUntil(async () => (await readdir(destination)).includes('a.jpg'), { what: 'the first Enter to save a.jpg', timeout: 15000 });
  });

  it('closes on Ctrl+W, and a window nobody moved leaves no placement in the settings', async () => {
    await driverSettled(session);
    await pressKeysWhereFocused(xvfb.display, 'ctrl+w');
    assert.deepEqual(await exitOf(session), { code: 0, signal: null });
    const stored = JSON.parse(await readFile(settingsPath, 'utf8'));
    assert.equal(stored.window, undefined);
    assert.deepEqual(stored.recentFolders, { destination, photos: [photos], roster: null });
    await stopApp(session);
  });

  it('opens the photo chooser in the folder of the last batch: a name typed relative to it is taken', async () => {
    session = await startApp(xvfb.display, folder.path, { environment });
    const id = await waitUntil(() => visibleWindow(xvfb.display, photosTitle), { what: 'the photo chooser' });
    await run('xdotool', ['windowfocus', '--sync', id], { DISPLAY: xvfb.display });
    await pressKeysWhereFocused(xvfb.display, 'ctrl+l');
    await sleep(300);
    await run('xdotool', ['type', '--delay', '15', 'more/'], { DISPLAY: xvfb.display });
    await sleep(800);
    await screenshot(xvfb.display, join(shots, 'chooser-relative.png'));
    await pressKeysWhereFocused(xvfb.display, 'Return');
    await waitUntil(async () => (await visibleWindow(xvfb.display, photosTitle)) === null, { what: 'the chooser to accept more/', timeout: 10000 });
    await waitForName(session.driver, 'b');
  });

  it('shows a folder in the file manager through the desktop, and refuses a path that is not a folder', async () => {
    const ask = (path) =>
      session.driver.execute(
        `const reply = await fetch('/ipc/openFolder', { method: 'POST', body: JSON.stringify({ path: arguments[0] }) });
         return { status: reply.status, text: await reply.text(), code: reply.headers.get('X-Error-Code') };`,
        path,
      );
    assert.deepEqual(await ask(photos), { status: 200, text: 'null', code: null });
    await waitUntil(async () => (await readFile(opened, 'utf8').catch(() => '')) === photos, {
      what: 'the file manager to be given the folder',
    });
    assert.deepEqual(await ask(join(photos, 'a.jpg')), { status: 422, text: `not a folder: ${join(photos, 'a.jpg')}`, code: 'ENOTDIR' });
    assert.deepEqual(await ask(join(photos, 'gone')), { status: 422, text: `not a folder: ${join(photos, 'gone')}`, code: 'ENOENT' });
    assert.equal((await ask('')).status, 400);
    // Only the folder that could be opened reached the file manager.
    assert.equal(await readFile(opened, 'utf8'), photos);
  });

  it('comes back where it was moved and as large as it was made, after Ctrl+Q', async () => {
    const { id } = await windowGeometry(xvfb.display, 'Snipwell');
    await run('xdotool', ['windowsize', '--sync', id, '950', '700'], { DISPLAY: xvfb.display });
    await run('xdotool', ['windowmove', '--sync', id, '200', '30'], { DISPLAY: xvfb.display });
    await sleep(500);
    const moved = await windowGeometry(xvfb.display, 'Snipwell');
    assert.deepEqual([moved.width, moved.height], [950, 700]);
    await run('xdotool', ['windowactivate', '--sync', id], { DISPLAY: xvfb.display });
    await pressKeysWhereFocused(xvfb.display, 'ctrl+q');
    assert.deepEqual(await exitOf(session), { code: 0, signal: null });
    await stopApp(session);
    const written = await readFile(settingsPath, 'utf8');
    assert.equal(JSON.parse(written).window.width, 950);

    session = await startApp(xvfb.display, folder.path, { environment });
    await waitUntil(() => visibleWindow(xvfb.display, photosTitle), { what: 'the photo chooser' });
    const again = await windowGeometry(xvfb.display, 'Snipwell');
    assert.deepEqual(again, { ...moved, id: again.id });
    await answerFolderChooser(xvfb.display, photosTitle, photos);
    await waitForName(session.driver, 'a');
    await pressKeysWhereFocused(xvfb.display, 'ctrl+q');
    await exitOf(session);
    await stopApp(session);
    // Nothing moved this time: the file is as it was.
    const settled = JSON.parse(await readFile(settingsPath, 'utf8'));
    assert.deepEqual(settled.window, JSON.parse(written).window);
  });

  it('pulls a window stored off every monitor, and larger than the screen, into the work area', async () => {
    const stored = JSON.parse(await readFile(settingsPath, 'utf8'));
    await writeFile(settingsPath, JSON.stringify({ ...stored, window: { x: 5000, y: -4000, width: 3000, height: 2000, maximized: false } }));
    session = await startApp(xvfb.display, folder.path, { environment });
    await waitUntil(() => visibleWindow(xvfb.display, photosTitle), { what: 'the photo chooser' });
    await sleep(500);
    const frame = await frameOf(xvfb.display);
    assert.ok(frame.left >= 0 && frame.top >= 0 && frame.right <= screen.width && frame.bottom <= screen.height, JSON.stringify(frame));
    await screenshot(xvfb.display, join(shots, 'pulled-in.png'));
  });
});

/** Waits until the page has painted twice, so a key sent next finds it at rest. */
function driverSettled(session) {
  return session.driver.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))');
}
