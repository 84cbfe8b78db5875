// The workflow of the real app under Xvfb: folders chosen in the native GTK chooser, keys pressed
// as real key events, files checked on disk, and pictures of the screen kept in /tmp for a look.

import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  DriverSession,
  clickElement,
  freePort,
  launchApp,
  pressKeys,
  requestClose,
  run,
  screenshot,
  startXvfb,
  temporaryFolder,
  waitUntil,
} from './appHarness.mjs';
import { answerFolderChooser, cancelFolderChooser, visibleWindow } from './folderChooser.mjs';

const destinationTitle = 'Choose the destination folder for cropped photos';
const photosTitle = 'Choose the folder with the photos to crop';

const bodyText = 'return document.body.innerText';
const headerText = 'return document.querySelector("header")?.innerText.replace(/\\s+/g, " ").trim() ?? null';
const buttonXPath = (label) => `//button[normalize-space(.)=${JSON.stringify(label)}]`;

async function convert(...args) {
  const result = await run('convert', args);
  if (result.code !== 0) throw new Error(`convert failed: ${result.stderr}`);
}

/** Starts the automation build on the display with this folder's settings, and a driver on it. */
async function startApp(display, home) {
  const inspectorPort = await freePort();
  const app = launchApp({ display, configHome: join(home, 'config'), cacheHome: join(home, 'cache'), inspectorPort });
  try {
    const driver = await DriverSession.start(inspectorPort);
    return { app, driver };
  } catch (error) {
    app.process.kill('SIGKILL');
    throw error;
  }
}

/** Pictures the screen once the page has painted its latest state. */
async function screenshotWhenPainted(display, driver, path) {
  await driver.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))');
  return screenshot(display, path);
}

async function closeApp(display, app) {
  await requestClose(display, 'Snipwell');
  return waitUntil(() => app.exited, { what: 'the app to exit', timeout: 15000 });
}

async function stopApp({ app, driver } = {}) {
  await driver?.stop();
  if (app && app.process.exitCode === null && app.process.signalCode === null) {
    app.process.kill('SIGKILL');
    await app.exited;
  }
}

describe('the workflow in the real app', () => {
  let xvfb;
  before(async () => {
    xvfb = await startXvfb();
  });
  after(async () => {
    await xvfb?.stop();
  });

  describe('a first run that skips a whole batch, then a later start', () => {
    let folder;
    let destination;
    let photos;
    let settingsPath;
    let session;

    before(async () => {
      folder = await temporaryFolder();
      destination = join(folder.path, 'cropped photos');
      photos = join(folder.path, 'source');
      settingsPath = join(folder.path, 'config', 'dev.orlenby.snipwell', 'settings.json');
      await mkdir(destination);
      await mkdir(join(photos, 'e.jpg'), { recursive: true });
      await Promise.all([
        convert('-size', '320x400', 'gradient:#c08060-#406080', join(photos, 'a.JPG')),
        convert('-size', '320x400', 'gradient:#60c080-#804060', 'jpeg:' + join(photos, 'b.jpeg')),
        convert('-size', '320x400', 'gradient:#8060c0-#608040', join(photos, 'c.png')),
        convert('-size', '320x400', 'xc:#9aa3ad', join(photos, 'd.gif')),
      ]);
    });

    after(async () => {
      await stopApp(session);
      await folder?.remove();
    });

    it('shows the settings screen on an empty settings folder', async () => {
      session = await startApp(xvfb.display, folder.path);
      const { driver } = session;
      await driver.waitFor('return document.querySelector(".page .path")?.textContent === "not set yet"', {
        what: 'the first-run screen',
        timeout: 30000,
      });
      const text = await driver.execute(bodyText);
      for (const line of ['Settings', 'Destination folder', 'File naming', 'Output', 'Save settings']) {
        assert.ok(text.includes(line), `first-run screen lacks ${line}`);
      }
      assert.equal(await driver.execute(`return document.evaluate('${buttonXPath('Cancel')}', document, null, 9).singleNodeValue`), null);
      assert.equal(await driver.execute('return [...document.querySelectorAll("button")].find((b) => b.textContent === "Save settings").disabled'), true);
      await screenshotWhenPainted(xvfb.display, driver, '/tmp/snipwell-app-first-run.png');
    });

    it('takes the destination from the native chooser, then asks for photos with the settings still shown', async () => {
      const { driver } = session;
      await clickElement(driver, buttonXPath('Browse…'));
      await answerFolderChooser(xvfb.display, destinationTitle, destination);
      await driver.waitFor(`return document.querySelector(".page .path")?.textContent === ${JSON.stringify(destination)}`, {
        what: 'the chosen folder on the settings screen',
      });

      await clickElement(driver, buttonXPath('Save settings'));
      await waitUntil(() => visibleWindow(xvfb.display, photosTitle), { what: 'the photo folder chooser' });
      assert.equal(await driver.execute('return document.querySelector(".page h1")?.textContent ?? null'), 'Settings');
    });

    it('lists only the photos of the chosen folder and shows the first', async () => {
      const { driver } = session;
      await answerFolderChooser(xvfb.display, photosTitle, photos);
      await driver.waitFor(`return document.querySelector("header .progress")?.textContent === "1 / 3"`, {
        what: 'the cropping screen',
      });
      assert.match(await driver.execute(headerText), /^Snipwell 1 \/ 3 a\.JPG\b/);
      assert.equal(await driver.execute('return document.querySelector(".page")'), null);
    });

    it('skips through the batch with S to the summary', async () => {
      const { driver } = session;
      for (const [position, name] of [['2 / 3', 'b.jpeg'], ['3 / 3', 'c.png']]) {
        await pressKeys(xvfb.display, 'Snipwell', 's');
        await driver.waitFor(`return document.querySelector("header .progress")?.textContent === "${position}"`, {
          what: `photo ${position}`,
        });
        assert.equal(await driver.execute('return document.querySelector("header .file").textContent'), name);
      }
      await pressKeys(xvfb.display, 'Snipwell', 's');
      await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
      const text = await driver.execute(bodyText);
      assert.ok(text.includes('0 saved · 3 skipped · 3 total'), text);
      assert.ok(text.includes('Skipped: a.JPG, b.jpeg, c.png'), text);
      await screenshotWhenPainted(xvfb.display, driver, '/tmp/snipwell-app-summary.png');
    });

    it('exits with 0 on close, leaving the settings file with the chosen folder', async () => {
      const { code } = await closeApp(xvfb.display, session.app);
      assert.equal(code, 0);
      assert.equal(
        await readFile(settingsPath, 'utf8'),
        `{\n  "settings": {\n    "destinationDir": ${JSON.stringify(destination)},\n    "jpegQuality": 92,\n` +
          `    "outputHeight": 800,\n    "outputWidth": 600,\n    "renameRule": "last-word"\n  }\n}`,
      );
    });

    it('asks for photos at the next start, and a cancelled chooser leaves the idle screen', async () => {
      await stopApp(session);
      const before = await readFile(settingsPath);
      session = await startApp(xvfb.display, folder.path);
      const { driver, app } = session;
      await cancelFolderChooser(xvfb.display, photosTitle);
      await driver.waitFor('return document.body.innerText.includes("Pick a folder of photos to get started.")', {
        what: 'the idle screen',
      });
      assert.equal(await driver.execute('return document.querySelector(".page")'), null);
      assert.match(await driver.execute(headerText), /^Snipwell .*Settings$/);
      await screenshotWhenPainted(xvfb.display, driver, '/tmp/snipwell-app-idle.png');

      const { code } = await closeApp(xvfb.display, app);
      assert.equal(code, 0);
      assert.deepEqual(await readFile(settingsPath), before);
    });
  });
});
