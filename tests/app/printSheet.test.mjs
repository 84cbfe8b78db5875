// The print sheet in the real app: a save with a sheet set writes the photo and "<name> sheet.jpg"
// beside it, a 10 × 15 cm sheet at the photo's own density; and the overwrite question covers both
// files, "Keep both" numbering the two alike.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { promisify } from 'node:util';

import { graceSource } from '../../e2e/analysisPhotos.mjs';
import { appWorkspace, batchFolders, closeApp, convert, pressKeys, waitForName, waitUntil, writeAppSettings } from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const execFileAsync = promisify(execFile);
const position = 'document.querySelector("header .progress")?.textContent';
/** Width, height, format, density and its unit, as identify reads the file. */
const printInfo = async (file) => (await execFileAsync('identify', ['-format', '%w %h %m %x %U', file])).stdout.trim();

describe('the print sheet, in the real app', () => {
  const space = appWorkspace();

  it('writes the photo and its sheet, and asks once about both before Keep both numbers them alike', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    for (const name of ['Ann Lee 1.jpg', 'Bea Lee 2.jpg']) await convert(graceSource, '-resize', '1200x1500', '-quality', '90', join(photos, name));
    // A sheet of an earlier batch, with no photo of that name beside it.
    const earlierSheet = Buffer.from('an earlier sheet');
    await writeFile(join(destination, '2 sheet.jpg'), earlierSheet);
    await writeAppSettings(folder.path, {
      destinationDir: destination,
      renameRule: 'last-word',
      outputWidth: 827,
      outputHeight: 1063,
      jpegQuality: 92,
      framingPreset: 'icao-passport',
      headPercent: 75,
      crownPercent: 10,
      printDpi: 600,
      printSheet: '10x15',
    });

    const session = await space.start();
    const { driver } = session;
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await waitForName(driver, '1');
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor(`return ${position} === "2 / 2"`, { what: 'the second photo', timeout: 60000 });
    assert.deepEqual((await readdir(destination)).sort(), ['1 sheet.jpg', '1.jpg', '2 sheet.jpg']);
    assert.equal(await printInfo(join(destination, '1.jpg')), '827 1063 JPEG 600 PixelsPerInch');
    // 10 × 15 cm at 600 dpi: printed at the paper's size, each copy is 35 × 45 mm.
    assert.equal(await printInfo(join(destination, '1 sheet.jpg')), '2362 3543 JPEG 600 PixelsPerInch');

    // Only the sheet of the name exists, and the question says so.
    await waitForName(driver, '2');
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor('return document.querySelector("[role=dialog]") !== null', { what: 'the overwrite question' });
    assert.equal(
      await driver.execute('return document.querySelector("[role=dialog] p").textContent'),
      '2 sheet.jpg already exists in the destination folder.',
    );
    await pressKeys(xvfb.display, 'Snipwell', 'b');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    assert.deepEqual((await readdir(destination)).sort(), ['1 sheet.jpg', '1.jpg', '2 (2) sheet.jpg', '2 (2).jpg', '2 sheet.jpg']);
    assert.deepEqual(await readFile(join(destination, '2 sheet.jpg')), earlierSheet);
    assert.equal(await printInfo(join(destination, '2 (2) sheet.jpg')), '2362 3543 JPEG 600 PixelsPerInch');
    // The sheets are no photos of their own: two saved.
    const summary = await waitUntil(() => driver.execute('return document.body.innerText'), { what: 'the summary text' });
    assert.match(summary, /2 saved · 0 skipped · 2 total/);

    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
  });
});
