// Custom framing typed on the settings screen of the real app, key by key as a person types it:
// the figures are kept, the settings file holds them, and the next photo is framed by them.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import { promisify } from 'node:util';

import { graceSource } from '../../e2e/analysisPhotos.mjs';
import {
  appWorkspace,
  batchFolders,
  clickElement,
  closeApp,
  convert,
  cropOutlineOn,
  pressKeys,
  screenshotWhenPainted,
  typeText,
  waitUntil,
  writeAppSettings,
} from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const execFileAsync = promisify(execFile);
const position = 'document.querySelector("header .progress")?.textContent';
const fieldXPath = (label) => `//label[contains(., ${JSON.stringify(label)})]/input`;
const problems = 'return [...document.querySelectorAll(".page .problem")].map((line) => line.textContent.trim())';
const saveDisabled = 'return [...document.querySelectorAll("button")].find((b) => b.textContent === "Save settings").disabled';

describe('custom framing typed on the settings screen, in the real app', () => {
  const space = appWorkspace();

  it('keeps head 45 %, top 20 % and 300 dpi typed from the default, saves them, and frames the next photo by them', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    // The portrait in a wider plain frame, so neither crop is pushed back inside the photo.
    for (const name of ['Ann Lee 1.jpg', 'Bea Lee 2.jpg']) {
      await convert(graceSource, '-background', '#d8d8d0', '-gravity', 'center', '-extent', '1400x1600', '-quality', '92', join(photos, name));
    }
    const settingsFolder = await writeAppSettings(folder.path, { destinationDir: destination });

    const session = await space.start();
    const { driver } = session;
    const outlineOfPhoto = async (at, name) => {
      await driver.waitFor(`return ${position} === "${at}" && document.querySelector("footer input")?.value === "${name}"`, {
        what: `photo ${at}`,
        timeout: 60000,
      });
      return waitUntil(
        async () => {
          const outline = await cropOutlineOn(await screenshotWhenPainted(xvfb.display, driver, `/tmp/snipwell-app-custom-${name}.png`));
          return Number.isFinite(outline.width) ? outline : null;
        },
        { what: 'the crop outline', interval: 300, timeout: 15000 },
      );
    };
    const printInfo = async (file) => (await execFileAsync('identify', ['-format', '%w %h %m %x %U', file])).stdout.trim();

    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    const idCard = await outlineOfPhoto('1 / 2', '1');
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor(`return ${position} === "2 / 2"`, { what: 'the second photo' });

    await driver.execute('[...document.querySelectorAll("header button")].find((button) => button.textContent === "Settings").click(); return true');
    await driver.waitFor('return document.querySelector(".page select") !== null', { what: 'the settings screen' });
    /** Clicks into the field, selects all, deletes it and types the figures one key at a time. */
    const retype = async (label, text) => {
      await clickElement(driver, fieldXPath(label));
      await pressKeys(xvfb.display, 'Snipwell', 'ctrl+a', 'BackSpace');
      await typeText(xvfb.display, 'Snipwell', text);
    };
    await retype('Head, crown to chin', '4');
    // Half typed: out of range, flagged, and the save is off.
    await driver.waitFor(`${problems}.includes("Head: 40 to 90 % of the height")`, { what: 'the head flagged' });
    assert.equal(await driver.execute(saveDisabled), true);
    assert.equal(await driver.execute('return document.querySelector(".page select").value'), 'custom');
    await typeText(xvfb.display, 'Snipwell', '5');
    await retype('Top to crown', '20');
    await retype('Resolution', '300');
    const shown = await driver.execute('return [...document.querySelectorAll(".page input[type=number]")].map((input) => input.value)');
    // Framing, size, then the file-size limits (none) and the print sheet's gap (2 mm).
    assert.deepEqual(shown, ['45', '20', '300', '600', '800', '', '', '2']);
    assert.equal(await driver.execute('return document.querySelector(".page select").value'), 'custom');
    assert.deepEqual(await driver.execute(problems), []);
    assert.equal(await driver.execute(saveDisabled), false);
    await clickElement(driver, '//button[normalize-space(.)="Save settings"]');
    await driver.waitFor('return document.querySelector(".page") === null', { what: 'the settings screen to close' });
    assert.equal(
      await readFile(join(settingsFolder, 'settings.json'), 'utf8'),
      // The photo folder chosen at start is kept beside the settings, for the next chooser.
      `{\n  "recentFolders": {\n    "destination": null,\n    "photos": [\n      ${JSON.stringify(photos)}\n    ],\n    "roster": null\n  },\n` +
        `  "settings": {\n    "crownPercent": 20,\n    "destinationDir": ${JSON.stringify(destination)},\n` +
        `    "framingPreset": "custom",\n    "headPercent": 45,\n    "jpegQuality": 92,\n    "outputHeight": 800,\n` +
        `    "outputWidth": 600,\n    "printDpi": 300,\n    "renameRule": "last-word"\n  }\n}`,
    );

    // The same portrait: the same head in a crop of 0.6 ÷ 0.45 the height, its crown 20 % below
    // the top where the ID card's was 8 % below its top.
    const custom = await outlineOfPhoto('2 / 2', '2');
    const ratio = custom.height / idCard.height;
    assert.ok(Math.abs(ratio - 0.6 / 0.45) < 0.04, `crop heights ${custom.height} and ${idCard.height}: ratio ${ratio}`);
    const crownOf = (outline, share) => outline.top + share * outline.height;
    const crownGap = Math.abs(crownOf(custom, 0.2) - crownOf(idCard, 0.08));
    assert.ok(crownGap < 0.02 * idCard.height, `crowns ${crownGap.toFixed(1)} px apart: ${JSON.stringify({ idCard, custom })}`);
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    assert.equal(await printInfo(join(destination, '1.jpg')), '600 800 JPEG 72 Undefined');
    assert.equal(await printInfo(join(destination, '2.jpg')), '600 800 JPEG 300 PixelsPerInch');
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
  });
});
