// Every screen of the real app on a laptop screen (1366 × 768, the window then fitted to the work
// area) and a desktop one (1920 × 1080), under openbox: each screen's main button is on screen and
// not covered, without scrolling, and a picture of each is kept in the run's screenshot folder.
// On the small screen, "Copy list" is checked to reach the desktop's clipboard.

import assert from 'node:assert/strict';
import { copyFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';

import {
  clickOnScreen,
  closeApp,
  convert,
  pressKeys,
  screenshotWhenPainted,
  openDesktop,
  startApp,
  stopApp,
  waitForName,
  windowGeometry,
  writeAppSettings,
} from './appHarness.mjs';
import { answerFolderChooser, cancelFolderChooser } from './folderChooser.mjs';
import { screenshotPath } from '../screenshots.mjs';

const portraits = join(import.meta.dirname, '..', '..', '..', 'shared', 'portraits');
const photosTitle = 'Choose the folder with the photos to crop';
const people = [
  ['c01', 'Ada Lovelace'],
  ['c05', 'Alan Turing'],
  ['c12', 'Grace Hopper'],
];

/** The button whose own label (its first text, before any keycap) is `label`, as an XPath. */
const buttonXPath = (label) => `//button[normalize-space(text()[1])=${JSON.stringify(label)}]`;

/**
 * Where the button is against the window's viewport, and whether it is the element a click on
 * its middle would reach: true for a button on screen that nothing covers or cuts off.
 */
const reachableScript = `
  const button = document.evaluate(arguments[0], document, null, 9).singleNodeValue;
  if (!button) return { found: false };
  const box = button.getBoundingClientRect();
  const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
  return {
    found: true,
    inside: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
    uncovered: hit !== null && button.contains(hit),
    box: [box.left, box.top, box.right, box.bottom].map(Math.round),
    viewport: [innerWidth, innerHeight],
  };`;

for (const screen of [
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
]) {
  const size = `${screen.width}x${screen.height}`;

  describe(`every screen on a ${screen.width} × ${screen.height} screen, in the real app`, () => {
    let desktop;
    let xvfb;
    let folder;
    let session;
    let photos;
    let destination;
    let roster;

    before(async () => {
      desktop = await openDesktop(`${size}x24`);
      ({ xvfb, folder, photos, destination } = desktop);
      for (const [key] of people) await copyFile(join(portraits, `${key}.jpg`), join(photos, `${key}.jpg`));
      // The first photo's output is there already, so its save asks.
      await convert('-size', '60x80', 'xc:#808080', join(destination, 'Ada Lovelace.jpg'));
      // A class of 240, so the summary's list of missing people is long.
      const rows = ['id,name', ...people.map(([key, name]) => `${key},${name}`)];
      for (let number = 100; number < 337; number++) rows.push(`s${number},Student ${number}`);
      roster = join(folder.path, 'class.csv');
      await writeFile(roster, `${rows.join('\n')}\n`);
    });

    after(async () => {
      await stopApp(session);
      await desktop?.close();
    });

    /** Asserts the button is on screen and uncovered, and keeps a picture of the window. */
    async function showsAndPictures(name, label) {
      const { driver } = session;
      const reach = await driver.execute(reachableScript, buttonXPath(label));
      assert.ok(reach.found && reach.inside && reach.uncovered, `"${label}" on the ${name} screen: ${JSON.stringify(reach)}`);
      const shot = await screenshotWhenPainted(xvfb.display, driver, screenshotPath(`snipwell-screen-${name}-${size}-full`));
      const window = await windowGeometry(xvfb.display, 'Snipwell');
      await convert(shot, '-crop', `${window.width}x${window.height}+${window.x}+${window.y}`, '+repage', screenshotPath(`snipwell-screen-${name}-${size}`));
    }

    it('the first run: settings with a roster and the framing, "Save settings" in view', async () => {
      await writeAppSettings(folder.path, { rosterFile: roster, rosterMatchColumn: 'id', rosterNameColumn: 'name' });
      session = await startApp(xvfb.display, folder.path);
      await session.driver.waitFor('return document.body.innerText.includes("240 names in the roster.")', { what: 'the roster read', timeout: 30000 });
      await showsAndPictures('first-run', 'Save settings');
    });

    it('cropping: "Save" in view', async () => {
      await stopApp(session);
      await writeAppSettings(folder.path, { destinationDir: destination, rosterFile: roster, rosterMatchColumn: 'id', rosterNameColumn: 'name' });
      session = await startApp(xvfb.display, folder.path);
      await answerFolderChooser(xvfb.display, photosTitle, photos);
      await waitForName(session.driver, 'Ada Lovelace', 90000);
      await showsAndPictures('cropping', 'Save');
    });

    it('the keys list and About: their buttons in view', async () => {
      const { driver } = session;
      await pressKeys(xvfb.display, 'Snipwell', 'F1');
      await driver.waitFor('return document.querySelector(\'[aria-labelledby="keys-title"]\') !== null', { what: 'the keys list' });
      await showsAndPictures('keys', 'About Snipwell…');
      await clickOnScreen(xvfb.display, driver, buttonXPath('About Snipwell…'));
      await driver.waitFor('return document.querySelector(\'[aria-labelledby="about-title"]\') !== null', { what: 'About' });
      await showsAndPictures('about', 'Close');
      await pressKeys(xvfb.display, 'Snipwell', 'Escape');
      await driver.waitFor('return document.querySelector(".help-dialog") === null', { what: 'About to close' });
    });

    it('the overwrite question: "Overwrite" in view', async () => {
      const { driver } = session;
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await driver.waitFor('return document.querySelector(\'[aria-label="File exists"]\') !== null', { what: 'the question' });
      await showsAndPictures('overwrite', 'Overwrite');
      await pressKeys(xvfb.display, 'Snipwell', 'o');
      await waitForName(driver, 'Alan Turing', 90000);
    });

    it('the summary with a long list open: "Go back" in view', async () => {
      const { driver } = session;
      await pressKeys(xvfb.display, 'Snipwell', 's');
      await waitForName(driver, 'Grace Hopper', 90000);
      await pressKeys(xvfb.display, 'Snipwell', 's');
      await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
      await clickOnScreen(xvfb.display, driver, '//details[contains(@class,"roster-missing")]/summary');
      await driver.waitFor('return document.querySelector(".roster-missing").open', { what: 'the missing list open' });
      await showsAndPictures('summary', 'Go back');
    });

    if (screen.width === 1366) {
      it('"Copy list" reaches the desktop clipboard', async () => {
        const { driver } = session;
        await clickOnScreen(xvfb.display, driver, '//section[contains(@class,"skipped-list")]//button[text()="Copy list"]');
        await driver.waitFor('return document.querySelector(".skipped-list [role=status]").textContent === "Copied"', { what: 'the copy' });
        // Pasted with a real Ctrl+V into a field made for it: what another program would get.
        await driver.execute(`const probe = document.createElement("textarea");
          probe.id = "paste-probe";
          document.body.append(probe);
          probe.focus();
          return true;`);
        await pressKeys(xvfb.display, 'Snipwell', 'ctrl+v');
        await driver.waitFor('return document.getElementById("paste-probe").value !== ""', { what: 'the paste' });
        assert.equal(await driver.execute('return document.getElementById("paste-probe").value'), 'c05.jpg\nc12.jpg\n');
        await driver.execute('document.getElementById("paste-probe").remove(); return true;');
      });
    }

    it('the idle screen with the recent folders: "Choose folder…" in view', async () => {
      const { driver } = session;
      await clickOnScreen(xvfb.display, driver, buttonXPath('Open another folder…'));
      await cancelFolderChooser(xvfb.display, photosTitle);
      await driver.waitFor('return document.querySelector(".idle .recent") !== null', { what: 'the idle screen' });
      await sleep(200);
      await showsAndPictures('idle', 'Choose folder…');
      const { code } = await closeApp(xvfb.display, session.app);
      assert.equal(code, 0);
    });
  });
}
