// "Level the eyes" in the real app: choosing a passport preset turns it on, a portrait whose head
// is tilted in the plane then gets a turned crop, and the saved photo has its eyes level, as the
// face landmarker reads it.

import assert from 'node:assert/strict';
import { copyFile, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWorkspace, batchFolders, clickElement, closeApp, convert, imageInfo, pressKeys, run, waitForName, writeAppSettings } from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const portrait = join(import.meta.dirname, '../fixtures/portraits/c01.jpg');
const landmarksScript = join(import.meta.dirname, '../../scripts/portrait-landmarks.mjs');

/** The eye line's angle against the horizontal, in degrees, of each photo in the folder, by name. */
async function eyeLines(folder) {
  const { code, stdout, stderr } = await run('node', [landmarksScript, folder]);
  assert.equal(code, 0, stderr);
  const found = JSON.parse(stdout);
  return Object.fromEntries(
    Object.entries(found).map(([name, points]) => {
      assert.ok(points, `a face in ${name}`);
      const { rightEye, leftEye } = points;
      return [name, (Math.atan2(leftEye.y - rightEye.y, leftEye.x - rightEye.x) * 180) / Math.PI];
    }),
  );
}

describe('levelling the eyes, in the real app', () => {
  const space = appWorkspace();

  it('turns the proposed crop of a tilted head once a passport preset is chosen, and saves it with the eyes level', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    await copyFile(portrait, join(photos, '1 Upright 0001.jpg'));
    // Turned 12° clockwise in the plane, the photo's edges repeated into the corners.
    await convert(portrait, '-virtual-pixel', 'edge', '-distort', 'SRT', '12', '-quality', '95', join(photos, '2 Tilted 0002.jpg'));
    const before = await eyeLines(photos);
    assert.ok(before['2 Tilted 0002.jpg'] > 9, `the photo's eyes lean ${before['2 Tilted 0002.jpg']}°`);
    const settingsFolder = await writeAppSettings(folder.path, { destinationDir: destination });

    const session = await space.start();
    const { driver } = session;
    const cropLabel = () => driver.execute('return document.querySelector("canvas[role=img]")?.getAttribute("aria-label") ?? ""');
    const levelEyesBox = 'return [...document.querySelectorAll(".page label")].find((label) => label.textContent.includes("Level the eyes"))?.querySelector("input")?.checked ?? null';
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await waitForName(driver, '0001');
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await waitForName(driver, '0002');
    assert.doesNotMatch(await cropLabel(), /turned/, 'upright for the ID card');

    // Off for the ID card; choosing the ICAO passport turns it on, and the file keeps it.
    await driver.execute('[...document.querySelectorAll("header button")].find((button) => button.textContent === "Settings").click(); return true');
    await driver.waitFor('return document.querySelector(".page select") !== null', { what: 'the settings screen' });
    assert.equal(await driver.execute(levelEyesBox), false);
    await driver.execute('const select = document.querySelector(".page select"); select.value = "icao-passport"; select.dispatchEvent(new Event("change", { bubbles: true })); return true');
    await driver.waitFor(levelEyesBox, { what: '"Level the eyes" on with the preset' });
    await clickElement(driver, '//button[normalize-space(.)="Save settings"]');
    await driver.waitFor('return document.querySelector(".page") === null', { what: 'the settings screen to close' });
    const saved = JSON.parse(await readFile(join(settingsFolder, 'settings.json'), 'utf8')).settings;
    assert.equal(saved.framingPreset, 'icao-passport');
    assert.equal(saved.levelEyes, true);

    // The photo on screen is proposed again under the preset.
    await driver.waitFor(`return document.querySelector("canvas[role=img]")?.getAttribute("aria-label")?.includes("turned")`, {
      what: 'the turned proposal',
    });
    const turned = /turned ([\d.]+)° clockwise/.exec(await cropLabel());
    assert.ok(turned, `the proposed crop is turned: ${await cropLabel()}`);
    assert.ok(Math.abs(Number(turned[1]) - before['2 Tilted 0002.jpg']) < 3, `turned ${turned[1]}°`);
    // No doubt about the tilt the crop levelled.
    const doubt = await driver.execute('return document.querySelector("header .crop-doubt")?.title ?? ""');
    assert.doesNotMatch(doubt, /cannot level/);
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);

    assert.equal(await imageInfo(join(destination, '0002.jpg')), '827 1063 JPEG');
    const after = await eyeLines(destination);
    assert.ok(Math.abs(after['0002.jpg']) <= 1, `the saved photo's eyes lean ${after['0002.jpg']}°`);
  });
});
