// The overview and "Save all sure photos" in the real app, on a laptop screen (1366 × 768) and a
// desktop one (1920 × 1080) under openbox: a batch of 30 photos with one without a face, one whose
// output's name is in the destination already and one that cannot be opened. Save all writes
// exactly the sure photos and changes nothing else; a doubtful photo opened from the grid is fixed
// and saved by hand. A picture of the overview is kept for the README.

import assert from 'node:assert/strict';
import { copyFile, readdir, readFile, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import {
  clickOnScreen,
  closeApp,
  convert,
  imageInfo,
  pressKeys,
  screenshotWhenPainted,
  openDesktop,
  startApp,
  stopApp,
  waitForName,
  windowGeometry,
  writeAppSettings,
} from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';
import { screenshotPath } from '../screenshots.mjs';

const portraits = join(import.meta.dirname, '../fixtures/portraits');
const number = (i) => String(i).padStart(2, '0');

/**
 * Every tile of the grid as "name state", in batch order: the grid draws only the rows in view,
 * so it is scrolled through half a view at a time and put back where it was.
 */
const tilesScript = `return (async () => {
  const grid = document.querySelector("[role=listbox]");
  const seen = new Map();
  const from = grid.scrollTop;
  for (let top = 0; ; top += grid.clientHeight / 2) {
    grid.scrollTop = top;
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    for (const tile of grid.querySelectorAll(".tile")) {
      seen.set(Number(tile.id.replace("overview-photo-", "")), tile.querySelector(".name").textContent + " " + tile.querySelector(".state").textContent);
    }
    if (top >= grid.scrollHeight - grid.clientHeight) break;
  }
  grid.scrollTop = from;
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return [...seen].sort((a, b) => a[0] - b[0]).map(([, text]) => text);
})()`;
/** A tile by its output name, wherever the grid is scrolled: the grid is brought to it first. */
const tileScript = (name, part) => `return document.querySelector(${JSON.stringify(`.tile[aria-label^="${name}."] ${part}`)})?.title ?? null`;
const chipsScript = 'return [...document.querySelectorAll(".filters .filter")].map((chip) => chip.textContent)';
const focusedScript = 'return document.querySelector(".tile.focused .name")?.textContent ?? null';
const buttonXPath = (label) => `//button[starts-with(normalize-space(.), ${JSON.stringify(label)})]`;

/** Every file in the folder with its size and modification time, to tell whether anything changed. */
async function folderState(folder) {
  const names = (await readdir(folder)).sort();
  return Promise.all(names.map(async (name) => {
    const { size, mtimeMs } = await stat(join(folder, name));
    return `${name} ${size} ${mtimeMs}`;
  }));
}

for (const screen of [
  { width: 1366, height: 768 },
  { width: 1920, height: 1080 },
]) {
  const size = `${screen.width}x${screen.height}`;

  describe(`the overview and "Save all sure photos" on a ${screen.width} × ${screen.height} screen, in the real app`, () => {
    let desktop;
    let xvfb;
    let folder;
    let session;
    let photos;
    let destination;

    before(async () => {
      desktop = await openDesktop(`${size}x24`);
      ({ xvfb, folder, photos, destination } = desktop);
      // 27 portraits, a grey picture without a face, a portrait whose 1029.jpg is in the
      // destination, and a file that is no picture.
      for (let i = 1; i <= 27; i += 1) await copyFile(join(portraits, `c${number(i)}.jpg`), join(photos, `${number(i)} Person ${1000 + i}.jpg`));
      await convert('-size', '600x800', 'xc:#808080', join(photos, '28 Nobody 1028.jpg'));
      await copyFile(join(portraits, 'c28.jpg'), join(photos, '29 Person 1029.jpg'));
      await writeFile(join(photos, '30 Broken 1030.jpg'), 'these are not the pixels you are looking for\n');
      await writeFile(join(destination, '1029.jpg'), 'an earlier batch');
      await writeAppSettings(folder.path, { destinationDir: destination });
    });

    after(async () => {
      await stopApp(session);
      await desktop?.close();
    });

    let sure;
    let sourceBefore;

    it('shows every photo once prepared, the one without a face doubtful and the broken one failed', async () => {
      sourceBefore = await folderState(photos);
      session = await startApp(xvfb.display, folder.path);
      const { driver } = session;
      await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
      await waitForName(driver, '1001', 90000);
      await pressKeys(xvfb.display, 'Snipwell', 'g');
      await driver.waitFor('return document.querySelector("[role=listbox]") !== null', { what: 'the overview' });
      await driver.waitFor('return document.querySelector("header .preparing") === null', { what: 'every photo prepared', timeout: 120000 });
      const tiles = await driver.execute(tilesScript);
      assert.equal(tiles.length, 30, JSON.stringify(tiles));
      assert.equal(tiles[27], '1028.jpg doubtful');
      assert.equal(tiles[28], '1029.jpg sure');
      assert.equal(tiles[29], '1030.jpg failed');
      assert.equal(await driver.execute(focusedScript), '1001.jpg');
      sure = tiles.filter((tile) => tile.endsWith(' sure')).map((tile) => tile.split(' ')[0]);
      assert.ok(sure.length >= 20, `most portraits are sure: ${JSON.stringify(tiles)}`);
      const chips = await driver.execute(chipsScript);
      assert.deepEqual(chips.slice(0, 3), ['All 30', 'To do 30', `Sure ${sure.length}`]);
      await pressKeys(xvfb.display, 'Snipwell', 'End');
      assert.equal(await driver.execute(focusedScript), '1030.jpg');
      assert.equal(await driver.execute(tileScript('1030.jpg', '.mark.failed')), 'Could not open this photo: not a JPEG or PNG picture');
      assert.equal(await driver.execute(tileScript('1028.jpg', '.mark.doubt')), 'No face found.');
      await pressKeys(xvfb.display, 'Snipwell', 'Home');
    });

    it('lets the held-back checks through and keeps a picture of the overview', async () => {
      const { driver } = session;
      // Every portrait is too small for the resolution check: with every kind held, none is written.
      assert.match(await driver.execute('return document.querySelector(".save-all .primary").textContent'), /^Save all sure photos \(0\)$/);
      const kinds = await driver.execute('return [...document.querySelectorAll(".holds label")].map((label) => label.textContent.trim().replace(/\\s+/g, " "))');
      // The most common kind first: nearly every portrait fails the resolution check.
      const [lowResolution] = /^Low resolution \((\d+)\)$/.exec(kinds[0]) ?? [];
      assert.ok(lowResolution, JSON.stringify(kinds));
      for (let at = 1; at <= kinds.length; at += 1) await clickOnScreen(xvfb.display, driver, `(//span[contains(@class,"holds")]//input)[${at}]`);
      assert.equal(await driver.execute('return document.querySelector(".save-all .primary").textContent'), `Save all sure photos (${sure.length})`);
      const shot = await screenshotWhenPainted(xvfb.display, driver, screenshotPath(`snipwell-screen-overview-${size}-full`));
      const window = await windowGeometry(xvfb.display, 'Snipwell');
      await convert(shot, '-crop', `${window.width}x${window.height}+${window.x}+${window.y}`, '+repage', screenshotPath(`snipwell-screen-overview-${size}`));
    });

    it('writes exactly the sure photos, never over the name in the destination, and changes nothing else', async () => {
      const { driver } = session;
      await clickOnScreen(xvfb.display, driver, buttonXPath('Save all sure photos'));
      const line = `Saved ${sure.length - 1} sure photos. 1 name was taken: that photo is now doubtful.`;
      await driver.waitFor(`return document.querySelector(".save-all-line")?.textContent.trim() === ${JSON.stringify(line)}`, {
        what: 'the run to end',
        timeout: 60000,
      });
      const written = sure.filter((name) => name !== '1029.jpg');
      assert.deepEqual((await readdir(destination)).sort(), [...written, '1029.jpg'].sort());
      assert.equal(await readFile(join(destination, '1029.jpg'), 'utf8'), 'an earlier batch');
      for (const name of written) assert.equal(await imageInfo(join(destination, name)), '600 800 JPEG', name);
      assert.deepEqual(await folderState(photos), sourceBefore);
      const tiles = await driver.execute(tilesScript);
      assert.equal(tiles[28], '1029.jpg doubtful');
      await pressKeys(xvfb.display, 'Snipwell', 'End', 'Left');
      assert.equal(await driver.execute(tileScript('1029.jpg', '.mark.doubt')), 'The name 1029.jpg is taken.');
      assert.equal(tiles.filter((tile) => tile.endsWith(' saved')).length, written.length);
    });

    it('opens a doubtful photo from the grid, where it is fixed and saved by hand', async () => {
      const { driver } = session;
      await clickOnScreen(xvfb.display, driver, buttonXPath('Doubtful'));
      await driver.waitFor('return document.querySelectorAll(".tile").length > 0 && [...document.querySelectorAll(".tile")].every((tile) => tile.classList.contains("doubtful"))', {
        what: 'the doubtful photos alone',
      });
      const doubtful = await driver.execute(tilesScript);
      assert.deepEqual(doubtful.slice(-2), ['1028.jpg doubtful', '1029.jpg doubtful']);
      // The nameless grey picture is the second last doubtful photo, before 1029.jpg.
      await pressKeys(xvfb.display, 'Snipwell', 'End', 'Left');
      assert.equal(await driver.execute(focusedScript), '1028.jpg');
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await waitForName(driver, '1028', 60000);
      assert.match(await driver.execute('return document.querySelector("header .progress").textContent'), /^28 \/ 30$/);
      await driver.waitFor('return document.querySelector("header .crop-doubt") !== null', { what: 'the doubt in the editor' });
      await pressKeys(xvfb.display, 'Snipwell', 'plus');
      await driver.waitFor('return document.querySelector("header .crop-doubt") === null', { what: 'the crop to be the person\'s own' });
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await waitForName(driver, '1029', 60000);
      assert.equal(await imageInfo(join(destination, '1028.jpg')), '600 800 JPEG');
      // Back in the overview on the photo the editor moved on to, which the filter still shows.
      await pressKeys(xvfb.display, 'Snipwell', 'Escape');
      await driver.waitFor('return document.querySelector("[role=listbox]") !== null', { what: 'the overview again' });
      const tiles = await driver.execute(tilesScript);
      assert.equal(tiles.at(-1), '1029.jpg doubtful');
      assert.ok(!tiles.some((tile) => tile.startsWith('1028.jpg')), JSON.stringify(tiles));
      assert.equal(await driver.execute(focusedScript), '1029.jpg');
      const { code } = await closeApp(xvfb.display, session.app);
      assert.equal(code, 0);
    });
  });
}
