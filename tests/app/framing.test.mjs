// Framing beyond the rule in the real app: a face too small for the first pass is found and framed
// like the same portrait on its own, and the low-resolution chip's advice follows the crop.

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

  it('frames a small face in a 12 MP photo as the portrait alone, and says while the crop is smaller than the output', async () => {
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
    // The low-resolution chip's advice: the eye distance, then the crop against the output.
    const resolution = () =>
      driver.execute('return [...document.querySelectorAll("header .photo-warning")].find((chip) => chip.textContent === "Low resolution")?.title ?? null');
    const enlarged = /The crop is \d+ × \d+ px for an output of 600 × 800, so it will be enlarged and look soft\.$/;
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);

    // The portrait alone: 512 × 600, its eyes some 80 px apart, so any crop of it is enlarged.
    await nameIs('0001');
    assert.equal((await warnings())[0], 'Low resolution');
    assert.match(await resolution(), enlarged);
    await pressKeys(xvfb.display, 'Snipwell', 'Return');

    await nameIs('0002');
    assert.match(await resolution(), enlarged, 'the small face is framed tight, below the output size');
    await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-small-face'));
    // Larger, one wheel step at a time, until the crop holds the output's pixels: the advice says
    // so, and the chip stays, as the eyes are as far apart as before.
    let presses = 0;
    while (enlarged.test(await resolution()) && presses < 30) {
      await pressKeys(xvfb.display, 'Snipwell', 'minus');
      presses += 1;
    }
    const [, width, height] = /The crop is (\d+) × (\d+) px for an output of 600 × 800\.$/.exec(await resolution());
    assert.ok(Number(width) >= 600 && Number(height) >= 800, `${width} × ${height}`);
    assert.ok(presses > 1, `the crop held the output after ${presses} steps`);
    // Back to the proposal, which is enlarged again, and saved as proposed.
    await pressKeys(xvfb.display, 'Snipwell', 'r');
    await driver.waitFor(`return ${enlarged}.test(document.querySelector("header .photo-warning")?.title ?? "")`, { what: 'the enlarged crop again' });
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    // The same face fails the same checks, framed alone or small in the canvas.
    const listed = await driver.execute('return [...document.querySelectorAll(".warned-list li")].map((item) => item.textContent)');
    assert.equal(listed.length, 2);
    assert.match(listed[0], /^0001\.jpg Low resolution/);
    assert.equal(listed[1].replace('0002.jpg', ''), listed[0].replace('0001.jpg', ''));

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
