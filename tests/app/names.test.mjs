// File and folder names that are not valid UTF-8, as a Latin-1 system writes them: listed, read,
// shown with U+FFFD for the byte the app cannot read, and written into, in the real app.

import assert from 'node:assert/strict';
import { copyFile, mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWorkspace, closeApp, imageInfo, pressKeys, writeAppSettings } from './appHarness.mjs';
import { graceSource } from '../../e2e/analysisPhotos.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

/** A path whose last part is given in Latin-1 bytes. */
const latin1Path = (folder, name) => Buffer.concat([Buffer.from(`${folder}/`), Buffer.from(name, 'latin1')]);

describe('names that are not UTF-8, in the real app', () => {
  const space = appWorkspace();

  it('reads a Latin-1 photo name and saves into a Latin-1 destination folder', async () => {
    const { xvfb, folder } = space;
    const photos = join(folder.path, 'photos');
    await mkdir(photos);
    await writeFile(latin1Path(photos, 'Zo\xe9 Brun 5001.jpg'), await readFile(graceSource));
    const destination = latin1Path(folder.path, 'sortie \xe9t\xe9');
    await mkdir(destination);
    // The settings hold the folder as the app writes it: each byte it cannot read as U+10FE80 + (byte - 0x80).
    const stored = `${folder.path}/sortie \u{10FEE9}t\u{10FEE9}`;
    await writeAppSettings(folder.path, { destinationDir: stored });

    const session = await space.start();
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await session.driver
      .waitFor('return document.querySelector("footer input")?.value === "5001"', {
        what: 'the photo with its proposed name',
        timeout: 60000,
      })
      .catch(async (error) => {
        throw new Error(`${error.message}; the page shows: ${await session.driver.execute('return document.body.innerText')}`);
      });
    assert.equal(await session.driver.execute('return document.querySelector("header .file").textContent'), 'Zo\uFFFD Brun 5001.jpg');
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await session.driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    const written = await readdir(destination);
    assert.deepEqual(written, ['5001.jpg']);
    // ImageMagick is given an ASCII copy: its arguments are UTF-8 text.
    const copy = join(folder.path, 'check.jpg');
    await copyFile(Buffer.concat([destination, Buffer.from('/5001.jpg')]), copy);
    assert.equal(await imageInfo(copy), '600 800 JPEG');
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
  });
});
