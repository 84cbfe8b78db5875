// Folders and files dropped on the real app's window from another X11 application under openbox:
// the pointer is held down on a drag source beside the window and moved onto it by real (XTEST)
// events, so the drop travels the desktop's drag-and-drop protocol into the web view, as one from
// a file manager does.

import assert from 'node:assert/strict';
import { mkdir, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';

import {
  convert,
  run,
  startApp,
  startWindowManager,
  startXvfb,
  stopApp,
  temporaryFolder,
  waitForName,
  windowGeometry,
  writeAppSettings,
} from './appHarness.mjs';
import { dragTo, openDragSource } from './dragSource.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const photosTitle = 'Choose the folder with the photos to crop';
const refusal = 'Drop one folder of photos';

describe('folders and files dropped from another application, in the real app', () => {
  let xvfb;
  let manager;
  let folder;
  let session;
  let photos;
  let other;
  let destination;
  let pageAddress;

  before(async () => {
    xvfb = await startXvfb({ screen: '1400x1000x24' });
    manager = await startWindowManager(xvfb.display);
    folder = await temporaryFolder();
    photos = join(folder.path, 'photos');
    other = join(folder.path, 'Classe de Zoé');
    destination = join(folder.path, 'out');
    await Promise.all([photos, other, destination].map((path) => mkdir(path)));
    await convert('-size', '320x400', 'gradient:#c08060-#406080', join(photos, 'a.jpg'));
    await convert('-size', '320x400', 'gradient:#60c080-#804060', join(other, 'Ana Duval.jpg'));
    await convert('-size', '320x400', 'gradient:#6080c0-#806040', join(other, 'Ben Roux.jpg'));
    await writeAppSettings(folder.path, { destinationDir: destination });
    session = await startApp(xvfb.display, folder.path);
    await answerFolderChooser(xvfb.display, photosTitle, photos);
    await waitForName(session.driver, 'a');
    // The drag source opens to the right of the window, so the two do not overlap.
    const { id } = await windowGeometry(xvfb.display, 'Snipwell');
    await run('xdotool', ['windowmove', '--sync', id, '0', '0'], { DISPLAY: xvfb.display });
    pageAddress = await session.driver.execute('return location.href');
  });

  after(async () => {
    await stopApp(session);
    await folder?.remove();
    await manager?.stop();
    await xvfb?.stop();
  });

  /** Drags `path` from the drag source onto the middle of the photo. */
  async function drop(path) {
    const window = await windowGeometry(xvfb.display, 'Snipwell');
    assert.ok(window.x + window.width < 1180, `the window overlaps the drag source: ${JSON.stringify(window)}`);
    const source = await openDragSource(xvfb.display, pathToFileURL(path).href, { x: 1180, y: 60 });
    try {
      const { given } = await dragTo(xvfb.display, source, { x: window.x + Math.round(window.width / 2), y: window.y + Math.round(window.height / 2) });
      assert.equal(given, true, 'the window took the dropped URI');
    } finally {
      await source.stop();
    }
  }

  /** What the page shows: its address, the name of the photo on screen and the drop note. */
  const pageNow = () =>
    session.driver.execute(
      'return { address: location.href, name: document.querySelector("footer input")?.value ?? null, note: document.querySelector(".drop-note")?.textContent ?? "" }',
    );

  const noteGone = () => session.driver.waitFor('return (document.querySelector(".drop-note")?.textContent ?? "") === ""', { what: 'the drop note to go', timeout: 8000 });

  it('starts a batch of a folder dropped from a file manager, its first photo on screen', async () => {
    await drop(other);
    await waitForName(session.driver, 'Duval', 30000);
    assert.deepEqual(await pageNow(), { address: pageAddress, name: 'Duval', note: '' });
    const header = await session.driver.execute('return document.querySelector("header").innerText');
    assert.match(header, /1 \/ 2/);
  });

  for (const [name, path] of [
    ['a photo (a JPEG file)', () => join(other, 'Ben Roux.jpg')],
    ['a file that is not a photo', () => join(folder.path, 'config', 'dev.orlenby.snipwell', 'settings.json')],
  ]) {
    it(`refuses ${name} with a word, and the app's page stays with its batch`, async () => {
      const before = await pageNow();
      assert.equal(before.note, '');
      await drop(path());
      await session.driver.waitFor(`return document.querySelector(".drop-note")?.textContent === ${JSON.stringify(refusal)}`, {
        what: `"${refusal}"`,
      });
      assert.deepEqual(await pageNow(), { address: pageAddress, name: before.name, note: refusal });
      await noteGone();
      assert.deepEqual(await readdir(destination), []);
    });
  }
});
