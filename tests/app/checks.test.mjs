// The photo checks in the real app, on labelled portraits (their figures are in
// tests/fixtures/portraits/checks.md): a busy backdrop is told from a plain one, and the chips
// follow the crop as the keys move and resize it.

import assert from 'node:assert/strict';
import { copyFile, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWorkspace, closeApp, pressKeys, waitForName, writeAppSettings } from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const portrait = (name) => join(import.meta.dirname, '..', 'fixtures', 'portraits', `${name}.jpg`);
const photosTitle = 'Choose the folder with the photos to crop';

/** The header's chips as the user reads them, with each one's tooltip and its description. */
function chipsOf(driver) {
  return driver.execute(
    `return [...document.querySelectorAll("header .photo-warning")].map((chip) => ({
       label: chip.textContent,
       advice: chip.title,
       described: document.getElementById(chip.getAttribute("aria-describedby"))?.textContent ?? null,
       reachable: chip.tabIndex === 0,
     }))`,
  );
}

const labelsOf = async (driver) => (await chipsOf(driver)).map((chip) => chip.label);

/** A folder of photos and a destination of their own for one test, in the workspace's folder. */
async function batchFolders(space, name) {
  const photos = join(space.folder.path, name, 'photos');
  const destination = join(space.folder.path, name, 'out');
  await mkdir(photos, { recursive: true });
  await mkdir(destination);
  return { photos, destination };
}

describe('the photo checks in the real app', () => {
  const space = appWorkspace();

  it('tells a busy backdrop from a plain one, and lists the photos saved with failed checks by their chips', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space, 'backdrops');
    // Shelves, a flag, a plain wall, a plain light backdrop.
    const batch = [
      ['c02', true],
      ['c22', true],
      ['c14', false],
      ['c01', false],
    ];
    for (const [index, [name]] of batch.entries()) await copyFile(portrait(name), join(photos, `${index + 1} ${name} 000${index + 1}.jpg`));
    await writeAppSettings(folder.path, { destinationDir: destination });

    const session = await space.start();
    const { driver } = session;
    await answerFolderChooser(xvfb.display, photosTitle, photos);
    const shown = [];
    for (const [index, [name, busy]] of batch.entries()) {
      await waitForName(driver, `000${index + 1}`);
      const chips = await chipsOf(driver);
      const labels = chips.map((chip) => chip.label);
      assert.equal(labels.includes('Background not plain'), busy, `${name}: ${labels.join(', ')}`);
      // Every portrait here has its eyes less than 90 px apart.
      assert.equal(labels[0], 'Low resolution', name);
      for (const chip of chips) {
        assert.ok(chip.advice.length > 20 && chip.described === chip.advice && chip.reachable, `${name}: ${JSON.stringify(chip)}`);
      }
      if (busy) assert.match(chips.find((chip) => chip.label === 'Background not plain').advice, /^The background's mean gradient is \d+; above 80 it is busy\./);
      shown.push(`000${index + 1}.jpg ${labels.join(', ')}`);
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
    }
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    assert.deepEqual(await driver.execute('return [...document.querySelectorAll(".warned-list li")].map((item) => item.textContent)'), shown);
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
  });

  it('follows the crop: moved onto the shelves the background is busy, back at the proposal it is plain again', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space, 'moved');
    // Plain right behind the head, with shelves a little way to the left of the proposed crop.
    await copyFile(portrait('c19'), join(photos, 'c19 0019.jpg'));
    await writeAppSettings(folder.path, { destinationDir: destination });

    const session = await space.start();
    const { driver } = session;
    await answerFolderChooser(xvfb.display, photosTitle, photos);
    await waitForName(driver, '0019');
    assert.ok(!(await labelsOf(driver)).includes('Background not plain'), `proposed: ${await labelsOf(driver)}`);
    const cropIs = /The crop is (\d+) × (\d+) px/;
    const [, width] = cropIs.exec((await chipsOf(driver))[0].advice);

    // Left by 1 % of the crop's height a press, until the shelves come into it.
    let presses = 0;
    while (!(await labelsOf(driver)).includes('Background not plain') && presses < 25) {
      await pressKeys(xvfb.display, 'Snipwell', 'shift+Left');
      presses += 1;
    }
    assert.ok((await labelsOf(driver)).includes('Background not plain'), `after ${presses} presses: ${await labelsOf(driver)}`);
    assert.ok(presses > 1, `busy after ${presses} presses`);
    await driver.waitFor('return document.querySelector(".warning-said")?.textContent === "Warning: Background not plain"', {
      what: 'the new chip said',
    });

    // Back to the proposal: plain again. Smaller by one step: the advice tells the smaller crop.
    await pressKeys(xvfb.display, 'Snipwell', 'r');
    await driver.waitFor('return ![...document.querySelectorAll("header .photo-warning")].some((chip) => chip.textContent === "Background not plain")', {
      what: 'the background chip to go',
    });
    await pressKeys(xvfb.display, 'Snipwell', 'plus');
    await driver.waitFor(`return Number(${cropIs}.exec(document.querySelector("header .photo-warning").title)[1]) < ${width}`, {
      what: 'the smaller crop in the advice',
    });
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
  });
});
