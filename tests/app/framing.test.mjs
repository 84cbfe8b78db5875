// Framing beyond the rule in the real app: a face too small for the first pass is found and framed
// like the same portrait on its own, and the low-resolution chip follows the crop.

import assert from 'node:assert/strict';
import { copyFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { graceSource, graceTinyPlacement } from '../../e2e/analysisPhotos.mjs';
import { appWorkspace, batchFolders, closeApp, convert, imageDifference, pressKeys, screenshotWhenPainted, waitForName, writeAppSettings } from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';
import { screenshotPath } from '../screenshots.mjs';

describe('framing beyond the rule, in the real app', () => {
  const space = appWorkspace();

  it('frames a small face in a 12 MP photo as the portrait alone, and warns while the crop is smaller than the output', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    await copyFile(graceSource, join(photos, '1 Grace 0001.jpg'));
    await convert(
      '-size', '3000x4000', 'xc:#d8d8d0', graceSource, '-geometry', `+${graceTinyPlacement.x}+${graceTinyPlacement.y}`,
      '-composite', '-quality', '92', join(photos, '2 Tiny 0002.jpg'),
    );
    await writeAppSettings(folder.path, { destinationDir: destination });

    const session = await space.start();
    const { driver } = session;
    const nameIs = (name) => waitForName(driver, name);
    const warnings = () => driver.execute('return [...document.querySelectorAll("header .photo-warning")].map((chip) => chip.textContent)');
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);

    // The portrait alone: 512 × 600, so any crop of it is enlarged.
    await nameIs('0001');
    const [portraitChip] = await warnings();
    assert.match(portraitChip, /^Low resolution: \d+ × \d+ px → 600 × 800$/);
    await pressKeys(xvfb.display, 'Snipwell', 'Return');

    await nameIs('0002');
    assert.match((await warnings())[0] ?? '', /^Low resolution: /, 'the small face is framed tight, below the output size');
    await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-small-face'));
    // Larger, one wheel step at a time, until the crop holds the output's pixels: the chip goes.
    let presses = 0;
    while ((await warnings()).length > 0 && presses < 30) {
      await pressKeys(xvfb.display, 'Snipwell', 'minus');
      presses += 1;
    }
    assert.deepEqual(await warnings(), []);
    assert.ok(presses > 1, `the chip went after ${presses} steps`);
    // Back to the proposal, which warns again, and saved as proposed.
    await pressKeys(xvfb.display, 'Snipwell', 'r');
    await driver.waitFor('return document.querySelector("header .photo-warning") !== null', { what: 'the chip again' });
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    assert.deepEqual(
      await driver.execute('return [...document.querySelectorAll(".warned-list li")].map((item) => item.textContent)'),
      ['0001.jpg Low resolution', '0002.jpg Low resolution'],
    );

    // The same person framed the same way: the outputs look alike (their crowns, read at different
    // sizes, differ by a few per cent of the height), far more than either looks like the canvas.
    const framed = await imageDifference(join(destination, '0001.jpg'), join(destination, '0002.jpg'));
    const wholeCanvas = join(folder.path, 'whole.jpg');
    await convert(join(photos, '2 Tiny 0002.jpg'), '-resize', '600x800!', wholeCanvas);
    const unframed = await imageDifference(join(destination, '0001.jpg'), wholeCanvas);
    assert.ok(framed < unframed / 2, `difference ${framed} framed, ${unframed} for the whole canvas`);
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
  });
});
