// The real app with a keyboard, damaged photos and quick fingers: a held Enter saves once, the
// overwrite question keeps the keyboard and writes the photo that asked, a re-save asks once
// another photo wrote its file, photos that cannot open say why, and failed writes say why.

import assert from 'node:assert/strict';
import { copyFile, mkdir, readFile, readdir, rename, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  appWorkspace,
  holdKey,
  keysHandled,
  noteKeys,
  imageDifference,
  imageInfo,
  pressKeys,
  screenshotWhenPainted,
  typeText,
  closeApp,
} from './appHarness.mjs';
import { astronautSource, graceSource } from '../../e2e/analysisPhotos.mjs';
import { answerFolderChooser } from './folderChooser.mjs';
import { screenshotPath } from '../screenshots.mjs';

const photosTitle = 'Choose the folder with the photos to crop';
const position = 'document.querySelector("header .progress")?.textContent';
const nameField = 'document.querySelector("footer input")';
const centreLine = `(document.querySelector("main .center")?.textContent ?? null)`;
const question = 'document.querySelector("[role=dialog]")';
/** The label of the focused element, or what it is when it has none. */
const focused = `return document.activeElement === ${nameField} ? "name field" : document.activeElement?.firstChild?.textContent.trim() ?? null`;

describe('trust in the workflow, in the real app', () => {
  let xvfb;
  let folder;
  let photos;
  let destination;
  let session;

  async function photoShown(at, name) {
    await session.driver.waitFor(`return ${position} === "${at}" && ${nameField}?.value === ${JSON.stringify(name)}`, {
      what: `photo ${at} with the name ${name}`,
      timeout: 60000,
    });
  }

  async function lineShown(at, line) {
    await session.driver.waitFor(`return ${position} === "${at}" && ${centreLine} === ${JSON.stringify(line)}`, {
      what: `photo ${at} saying ${line}`,
      timeout: 30000,
    });
  }

  const outputs = async () => (await readdir(destination)).filter((name) => !name.startsWith('.')).sort();
  const keys = (...names) => pressKeys(xvfb.display, 'Snipwell', ...names);

  const space = appWorkspace();

  before(async () => {
    ({ xvfb, folder } = space);
    photos = join(folder.path, 'photos');
    destination = join(folder.path, 'out');
    await mkdir(photos);
    await mkdir(destination);
    const grace = await readFile(graceSource);
    await copyFile(astronautSource, join(photos, '1 Anna 2001.png'));
    await copyFile(graceSource, join(photos, '2 Beth 2002.jpg'));
    await writeFile(join(photos, '3 Empty 2003.jpg'), '');
    // Cut off in its scan data, as an interrupted copy leaves it.
    await writeFile(join(photos, '4 Cut 2004.jpg'), grace.subarray(0, Math.floor(grace.length * 0.6)));
    await writeFile(join(photos, '5 Text 2005.jpg'), 'not a picture at all\n');
    await copyFile(astronautSource, join(photos, '6 Cara 2006.png'));
    const settingsFolder = join(folder.path, 'config', 'dev.orlenby.snipwell');
    await mkdir(settingsFolder, { recursive: true });
    await writeFile(join(settingsFolder, 'settings.json'), JSON.stringify({ settings: { destinationDir: destination } }));
    session = await space.start();
    await answerFolderChooser(xvfb.display, photosTitle, photos);
    await photoShown('1 / 6', '2001');
  });

  it('saves once while Enter is held, and never the photo that came up under it', async () => {
    await noteKeys(session.driver);
    // Long enough for the next photo to come up while the key is still down.
    await holdKey(xvfb.display, 'Snipwell', 'Return', { holdFor: 4000, repeats: 6 });
    await photoShown('2 / 6', '2002');
    await keysHandled(session.driver, 'Enter');
    assert.equal(await session.driver.execute(`return ${position}`), '2 / 6');
    assert.deepEqual(await outputs(), ['2001.jpg']);
  });

  it("keeps the keyboard in the question and writes the photo and name that asked", async () => {
    const { driver } = session;
    await driver.execute(`${nameField}.focus(); ${nameField}.select(); return true`);
    await typeText(xvfb.display, 'Snipwell', '2001');
    await keys('Return');
    await driver.waitFor(`return ${question} !== null`, { what: 'the overwrite question' });
    assert.equal(await driver.execute(focused), 'Overwrite');
    // Tab goes round the question's buttons and never reaches Skip or Save behind it.
    const seen = [];
    for (let i = 0; i < 4; i += 1) {
      await keys('Tab');
      seen.push(await driver.execute(focused));
    }
    assert.deepEqual(seen, ['Keep both', 'Cancel', 'Overwrite', 'Keep both']);
    assert.equal(await driver.execute('return document.querySelector(".column").inert'), true);
    // Enter answers nothing, even on a focused button; Space or S behind would move on.
    await noteKeys(driver);
    await keys('shift+Tab', 'Return', 's');
    await keysHandled(driver, 's');
    assert.notEqual(await driver.execute(`return ${question}`), null);
    assert.equal(await driver.execute(`return ${position}`), '2 / 6');
    await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-question-focus'));

    const before = join(folder.path, 'first 2001.jpg');
    await copyFile(join(destination, '2001.jpg'), before);
    // A change of the field behind the question does not change what the answer writes.
    await driver.execute(`${nameField}.value = "other"; ${nameField}.dispatchEvent(new Event("input")); return true`);
    await keys('o');
    await lineShown('3 / 6', 'Could not open this photo: the file is empty');
    assert.deepEqual(await outputs(), ['2001.jpg']);
    const replaced = await imageDifference(before, join(destination, '2001.jpg'));
    assert.ok(replaced > 0.15, `2001.jpg still holds the first photo (difference ${replaced})`);
  });

  it('says why a photo cannot be opened, and Enter saves nothing there', async () => {
    const { driver } = session;
    assert.equal(await driver.execute(`return ${nameField}`), null);
    await keys('Return');
    await keys('Right');
    await lineShown('4 / 6', 'Could not open this photo: the picture is damaged');
    await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-damaged'));
    await keys('Return', 'Right');
    await lineShown('5 / 6', 'Could not open this photo: not a JPEG or PNG picture');
    assert.deepEqual(await outputs(), ['2001.jpg']);
  });

  it('asks before a re-save replaces what another photo wrote to its file since', async () => {
    const { driver } = session;
    await keys('Left', 'Left', 'Left', 'Left');
    await photoShown('1 / 6', '2001');
    await keys('Return');
    await driver.waitFor(`return ${question} !== null`, { what: 'the overwrite question' });
    assert.equal(await driver.execute(`return ${question}.querySelector("code").textContent`), '2001.jpg');
  });

  it('says inside the question why an answer could not be written, and gives focus back at Cancel', async () => {
    const { driver } = session;
    const away = join(folder.path, 'out moved');
    await rename(destination, away);
    try {
      await keys('o');
      await driver.waitFor(`return ${question}?.querySelector(".failure")?.textContent === "Could not save 2001.jpg: the destination folder does not exist"`, {
        what: 'the failure inside the question',
      });
      assert.equal(await driver.execute(`return ${position}`), '1 / 6');
    } finally {
      await rename(away, destination);
    }
    await keys('Escape');
    await driver.waitFor(`return ${question} === null`, { what: 'the question to close' });
    await driver.waitFor(focused, { what: 'focus back in the page' });
    assert.equal(await driver.execute(focused), 'name field');
  });

  it('says above the save bar why a save failed, keeps the photo, and saves once the folder is back', async () => {
    const { driver } = session;
    // Out of the name field, where the arrows move the text cursor.
    await driver.execute('document.activeElement.blur(); return true');
    for (let i = 0; i < 5; i += 1) await keys('Right');
    await photoShown('6 / 6', '2006');
    const away = join(folder.path, 'out moved');
    await rename(destination, away);
    try {
      await keys('Return');
      await driver.waitFor('return document.querySelector(".failure")?.textContent === "Could not save 2006.jpg: the destination folder does not exist"', {
        what: 'the failure line',
      });
      await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-save-failed'));
      assert.equal(await driver.execute(`return ${position}`), '6 / 6');
    } finally {
      await rename(away, destination);
    }
    await keys('Return');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    assert.deepEqual(await outputs(), ['2001.jpg', '2006.jpg']);
    assert.equal(await imageInfo(join(destination, '2006.jpg')), '600 800 JPEG');
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
    assert.equal(session.app.stdout + session.app.stderr, '', 'the app prints nothing');
  });
});
