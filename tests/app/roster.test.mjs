// Names from a roster in the real app: the roster chosen in the GTK file chooser, a 50,000-row
// file read and indexed, a photo saved under its roster name, the chip and the summary's count.

import assert from 'node:assert/strict';
import { copyFile, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { graceSource } from '../../e2e/analysisPhotos.mjs';
import { appWorkspace, batchFolders, clickElement, closeApp, imageInfo, pressKeys, screenshotWhenPainted, waitForName, writeAppSettings } from './appHarness.mjs';
import { answerFileChooser, answerFolderChooser } from './folderChooser.mjs';
import { screenshotPath } from '../screenshots.mjs';

const rosterRows = 50000;

describe('names from a roster, in the real app', () => {
  const space = appWorkspace();

  it('takes a large roster from the file chooser and saves a photo under its roster name', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    await copyFile(graceSource, join(photos, 'Grace 1001.jpg'));
    await copyFile(graceSource, join(photos, 'Visitor 99999999.jpg'));
    const rows = ['Student number,Class,Full name'];
    for (let number = 1000; number < 1000 + rosterRows; number++) {
      rows.push(number === 1001 ? '1001,3B,"Hopper, Grace"' : `${number},${number % 7}A,Student ${number}`);
    }
    const roster = join(folder.path, 'class list.csv');
    await writeFile(roster, `${rows.join('\r\n')}\r\n`);
    const settingsFolder = await writeAppSettings(folder.path, { destinationDir: destination });

    const session = await space.start();
    const { driver } = session;
    const nameIs = (name) => waitForName(driver, name);
    const headerText = () => driver.execute('return document.querySelector("header").innerText');
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await nameIs('1001');

    await clickElement(driver, '//header/button[text()="Settings"]');
    await clickElement(driver, '//button[text()="Choose roster…"]');
    await answerFileChooser(xvfb.display, 'Choose the roster file', roster);
    await driver.waitFor('return document.body.innerText.includes("50,000 names in the roster.")', {
      what: 'the roster summary',
      timeout: 10000,
    });
    assert.equal(await driver.execute('return document.querySelector(".roster-file").textContent.trim()'), 'class list.csv');
    assert.deepEqual(
      await driver.execute('return [...document.querySelectorAll(".page select")].slice(0, 2).map((select) => select.value)'),
      ['Student number', 'Full name'],
    );
    await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-settings'));
    await clickElement(driver, '//button[text()="Save settings"]');

    await nameIs('Hopper, Grace');
    assert.doesNotMatch(await headerText(), /Not in roster/);
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await nameIs('99999999');
    assert.match(await headerText(), /Not in roster/);
    await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-not-in-roster'));
    await pressKeys(xvfb.display, 'Snipwell', 's');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    assert.equal(await driver.execute('return document.querySelector(".roster-missing summary").textContent'), 'Missing: 49,999 names');

    assert.deepEqual(await readdir(destination), ['Hopper, Grace.jpg']);
    assert.equal(await imageInfo(join(destination, 'Hopper, Grace.jpg')), '600 800 JPEG');
    const { code } = await closeApp(xvfb.display, session.app);
    assert.equal(code, 0);
    const saved = JSON.parse(await readFile(join(settingsFolder, 'settings.json'), 'utf8')).settings;
    assert.deepEqual([saved.rosterFile, saved.rosterMatchColumn, saved.rosterNameColumn], [roster, 'Student number', 'Full name']);
  });
});
