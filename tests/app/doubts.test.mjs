// "Check the crop" in the real app: a portrait whose head the photo's top edge cuts has its crown
// estimated, and says so in the header; the chip goes once the crop is the user's own and comes
// back with the proposal; a portrait framed with room around the head has no doubt.

import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWorkspace, batchFolders, closeApp, convert, pressKeys, waitForName, writeAppSettings } from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const portrait = join(import.meta.dirname, '../fixtures/portraits/c01.jpg');

/** The doubt chip's text, its tooltip and the description a screen reader reads; null without a chip. */
const doubtChip = `const chip = document.querySelector("header .crop-doubt");
  if (!chip) return null;
  const reasons = document.getElementById(chip.getAttribute("aria-describedby"));
  return { text: chip.textContent, title: chip.title, described: reasons?.textContent ?? null, tabIndex: chip.tabIndex };`;

describe('doubts about the proposed crop, in the real app', () => {
  const space = appWorkspace();

  it('shows "Check the crop" for a head cut by the photo\'s top edge until the crop is changed, and none for a portrait with room', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    // c01's crown lies 66 px down and its forehead about 160 px: cut at 100, the head's top is gone.
    await convert(portrait, '-crop', '480x500+0+100', '+repage', '-quality', '92', join(photos, '1 Cut 0001.jpg'));
    await convert(portrait, '-quality', '92', join(photos, '2 Whole 0002.jpg'));
    await writeAppSettings(folder.path, { destinationDir: destination });

    const session = await space.start();
    const { driver } = session;
    const chip = () => driver.execute(doubtChip);
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);

    await waitForName(driver, '0001');
    const cut = await chip();
    assert.equal(cut?.text, 'Check the crop');
    assert.match(cut.title, /^The crown was estimated, not measured\.$/m);
    assert.match(cut.title, /^The top of the head is outside the photo\.$/m);
    assert.equal(cut.described, cut.title);
    assert.equal(cut.tabIndex, 0);
    await driver.waitFor(
      'return [...document.querySelectorAll("[aria-live]")].some((region) => region.textContent.startsWith("Check the crop: The crown was estimated"))',
      { what: 'the doubt said' },
    );

    // Moved by hand, the crop is the user's: no doubt. R brings the proposal and its doubt back.
    await pressKeys(xvfb.display, 'Snipwell', 'shift+Down');
    await driver.waitFor('return document.querySelector("header .crop-doubt") === null', { what: 'the chip to go' });
    await pressKeys(xvfb.display, 'Snipwell', 'r');
    await driver.waitFor('return document.querySelector("header .crop-doubt") !== null', { what: 'the chip again' });
    await pressKeys(xvfb.display, 'Snipwell', 'Return');

    await waitForName(driver, '0002');
    assert.equal(await chip(), null);
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
  });
});
