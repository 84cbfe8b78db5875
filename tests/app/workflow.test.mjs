// The workflow of the real app under Xvfb: folders chosen in the native GTK chooser, keys pressed
// as real key events, files checked on disk, and pictures of the screen kept in the run's screenshot folder.

import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { after, before, describe, it } from 'node:test';

import {
  appWorkspace,
  clickElement,
  keysHandled,
  noteKeys,
  closeApp,
  convert,
  cropOutlineOn,
  imageDifference,
  imageInfo,
  pressKeys,
  screenshotWhenPainted,
  typeText,
  waitUntil,
} from './appHarness.mjs';
import { astronautSource, coffeeSource, graceSource, withExifOrientation } from '../../e2e/analysisPhotos.mjs';
import { answerFolderChooser, cancelFolderChooser, visibleWindow } from './folderChooser.mjs';
import { screenshotPath } from '../screenshots.mjs';

const execFileAsync = promisify(execFile);

const destinationTitle = 'Choose the destination folder for cropped photos';
const photosTitle = 'Choose the folder with the photos to crop';

const bodyText = 'return document.body.innerText';
// The header as the user reads it, the photo's warning and doubt chips, their advice, the
// background's progress, and the keys and overview buttons aside: other tests read those.
const headerText = `const header = document.querySelector("header");
  if (!header) return null;
  const items = [...header.children].filter((item) => !item.matches(".photo-chips, .help, .overview, .preparing"));
  return items.map((item) => item.innerText).join(" ").replace(/\\s+/g, " ").trim();`;
/**
 * The settings file as the app writes it for the default settings with this destination folder,
 * after the choosers gave these folders.
 */
const settingsFileWith = (destination, { photos = [], chosenDestination = null } = {}) =>
  `{\n  "recentFolders": {\n    "destination": ${JSON.stringify(chosenDestination)},\n    "photos": ${photos.length ? `[\n${photos.map((p) => `      ${JSON.stringify(p)}`).join(',\n')}\n    ]` : '[]'},\n    "roster": null\n  },\n` +
  `  "settings": {\n    "destinationDir": ${JSON.stringify(destination)},\n    "jpegQuality": 92,\n` +
  `    "outputHeight": 800,\n    "outputWidth": 600,\n    "renameRule": "last-word"\n  }\n}`;

const buttonXPath = (label) => `//button[normalize-space(.)=${JSON.stringify(label)}]`;

/** Every file of a folder with a digest of its bytes. */
async function folderDigest(folder) {
  const names = (await readdir(folder)).sort();
  const digests = await Promise.all(
    names.map(async (name) => [name, createHash('sha256').update(await readFile(join(folder, name))).digest('hex')]),
  );
  return Object.fromEntries(digests);
}

/**
 * How far the saved output differs from what the screenshot showed inside the crop outline: the
 * output scaled to the outline's size, both cut a few pixels inside the strokes.
 */
async function differenceFromScreen(png, outline, output) {
  const inset = 5;
  const width = Math.round(outline.width);
  const height = Math.round(outline.height);
  const inner = `${width - 2 * inset}x${height - 2 * inset}`;
  const seen = `${output}.seen.png`;
  const scaled = `${output}.scaled.png`;
  await convert(png, '-crop', `${inner}+${Math.round(outline.left) + inset}+${Math.round(outline.top) + inset}`, '+repage', seen);
  await convert(output, '-resize', `${width}x${height}!`, '-crop', `${inner}+${inset}+${inset}`, '+repage', scaled);
  try {
    return await imageDifference(seen, scaled);
  } finally {
    await Promise.all([rm(seen), rm(scaled)]);
  }
}

describe('the workflow in the real app', () => {
  // Each part below runs its own display; this is the one its tests use.
  let xvfb;

  describe('a first run that skips a whole batch, then a later start', () => {
    let folder;
    let destination;
    let photos;
    let settingsPath;
    let session;

    const space = appWorkspace();

    before(async () => {
      ({ xvfb, folder } = space);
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

    it('shows the settings screen on an empty settings folder', async () => {
      session = await space.start();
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
      await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-first-run'));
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
      // Written at the save, not only at exit.
      assert.equal(await readFile(settingsPath, 'utf8'), settingsFileWith(destination, { chosenDestination: destination }));
    });

    it('lists only the photos of the chosen folder and shows the first', async () => {
      const { driver } = session;
      await answerFolderChooser(xvfb.display, photosTitle, photos);
      await driver.waitFor(`return document.querySelector("header .progress")?.textContent === "1 / 3"`, {
        what: 'the cropping screen',
      });
      assert.equal(await driver.execute(headerText), 'Snipwell 1 / 3 a.JPG Settings');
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
      assert.deepEqual(await driver.execute('return [...document.querySelectorAll(".skipped-list li")].map((item) => item.textContent)'), ['a.JPG', 'b.jpeg', 'c.png']);
      await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-summary'));
    });

    it('exits with 0 on close, leaving the settings file with the chosen folder', async () => {
      const { code } = await closeApp(xvfb.display, session.app);
      assert.equal(code, 0);
      assert.equal(session.app.stdout + session.app.stderr, '', 'the app prints nothing');
      assert.equal(await readFile(settingsPath, 'utf8'), settingsFileWith(destination, { chosenDestination: destination, photos: [photos] }));
    });

    it('asks for photos at the next start, and a cancelled chooser leaves the idle screen', async () => {
      await space.stop();
      const before = await readFile(settingsPath);
      session = await space.start();
      const { driver, app } = session;
      await cancelFolderChooser(xvfb.display, photosTitle);
      await driver.waitFor('return document.body.innerText.includes("Pick a folder of photos to get started.")', {
        what: 'the idle screen',
      });
      assert.equal(await driver.execute('return document.querySelector(".page")'), null);
      assert.equal(await driver.execute(headerText), 'Snipwell Settings');
      await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-idle'));

      const { code } = await closeApp(xvfb.display, app);
      assert.equal(code, 0);
      assert.deepEqual(await readFile(settingsPath), before);
    });
  });

  describe('a batch of five photos saved, renamed over an existing file, skipped and passed over', () => {
    let folder;
    let destination;
    let photos;
    let sourceBefore;
    let session;
    // The screenshot of the first photo and its crop outline on it.
    let firstOnScreen;
    const nameField = 'document.querySelector("footer input")';
    const position = 'document.querySelector("header .progress")?.textContent';

    /** Waits until the photo at this position is on screen with its crop and proposed name. */
    async function photoShown(driver, at, name) {
      try {
        await driver.waitFor(`return ${position} === "${at}" && ${nameField}?.value === ${JSON.stringify(name)}`, {
          what: `photo ${at} with the name ${name}`,
          timeout: 60000,
        });
      } catch (error) {
        const screen = await driver.execute(bodyText).catch(() => 'unreadable');
        throw new Error(`${error.message}; the screen reads ${JSON.stringify(screen)}`);
      }
    }

    const space = appWorkspace();

    before(async () => {
      ({ xvfb, folder } = space);
      destination = join(folder.path, 'out');
      photos = join(folder.path, 'photos');
      await mkdir(destination);
      await mkdir(photos);
      await copyFile(astronautSource, join(photos, 'Anna Collins 1001.png'));
      await copyFile(graceSource, join(photos, 'Beth Hopper 1002.jpg'));
      await copyFile(coffeeSource, join(photos, 'Cup Of Coffee 1003.png'));
      // Stored a quarter turn to the left, with the tag that tells viewers to turn it back.
      const turned = join(folder.path, 'turned.jpg');
      await convert(graceSource, '-rotate', '-90', '-strip', '-quality', '92', turned);
      await writeFile(join(photos, 'Dora Turned 1004.jpg'), withExifOrientation(await readFile(turned), 6));
      await copyFile(astronautSource, join(photos, 'Eve Again 1005.png'));
      // A file of an earlier batch that one photo is saved over.
      await convert('-size', '100x100', 'xc:#808080', join(destination, 'passport.jpg'));
      const settingsFolder = join(folder.path, 'config', 'dev.orlenby.snipwell');
      await mkdir(settingsFolder, { recursive: true });
      await writeFile(join(settingsFolder, 'settings.json'), JSON.stringify({ settings: { destinationDir: destination } }));
      sourceBefore = await folderDigest(photos);
    });

    it('opens the photo chooser at start and shows the first photo framed on the face', async () => {
      session = await space.start();
      const { driver } = session;
      await answerFolderChooser(xvfb.display, photosTitle, photos);
      await photoShown(driver, '1 / 5', '1001');
      assert.equal(await driver.execute(headerText), 'Snipwell 1 / 5 Anna Collins 1001.png Settings');
      assert.equal(await driver.execute('return document.querySelector("footer .badge")'), null);
      // The crop view draws once it has measured its stage, which can take a few frames on a busy machine.
      firstOnScreen = await waitUntil(
        async () => {
          const shot = await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-cropping'));
          const outline = await cropOutlineOn(shot);
          return Number.isFinite(outline.width) ? { shot, outline } : null;
        },
        { what: 'the crop outline on screen', interval: 300, timeout: 15000 },
      );
      // The proposal has the output's shape: 600 × 800.
      assert.ok(Math.abs(firstOnScreen.outline.width / firstOnScreen.outline.height - 0.75) < 0.01, JSON.stringify(firstOnScreen.outline));
    });

    it('moves, zooms and resets the crop by keyboard without leaving the photo', async () => {
      const { driver } = session;
      const proposed = firstOnScreen.outline;
      const outlineNow = async (name) => cropOutlineOn(await screenshotWhenPainted(xvfb.display, driver, screenshotPath(`snipwell-app-${name}`)));
      // Three steps in: the box shrinks about its centre, as three wheel steps would.
      await pressKeys(xvfb.display, 'Snipwell', 'plus', 'plus', 'plus');
      const zoomed = await outlineNow('keys-zoomed');
      const shrink = 1 / 1.05 ** 3;
      assert.ok(Math.abs(zoomed.height - proposed.height * shrink) < 2, `zoomed ${JSON.stringify(zoomed)} from ${JSON.stringify(proposed)}`);
      assert.ok(Math.abs(zoomed.left + zoomed.width / 2 - (proposed.left + proposed.width / 2)) < 2);
      // Five Shift+Left steps of 1 % of the height each; Shift+arrows do not go to another photo.
      await pressKeys(xvfb.display, 'Snipwell', 'shift+Left', 'shift+Left', 'shift+Left', 'shift+Left', 'shift+Left');
      const moved = await outlineNow('keys-moved');
      assert.ok(Math.abs(zoomed.left - moved.left - 0.05 * zoomed.height) < 2, `moved ${JSON.stringify(moved)} from ${JSON.stringify(zoomed)}`);
      assert.ok(Math.abs(moved.top - zoomed.top) < 1);
      assert.equal(await driver.execute(`return ${position}`), '1 / 5');
      // One pixel of the photo at a time, and back to the proposal with R.
      await pressKeys(xvfb.display, 'Snipwell', 'alt+shift+Down', 'alt+shift+Down', 'alt+shift+Down', 'alt+shift+Down');
      const nudged = await outlineNow('keys-nudged');
      assert.ok(nudged.top > moved.top + 1 && nudged.top < moved.top + 4 * 2, `nudged ${JSON.stringify(nudged)} from ${JSON.stringify(moved)}`);
      await pressKeys(xvfb.display, 'Snipwell', 'r');
      const reset = await outlineNow('keys-reset');
      for (const side of ['left', 'top', 'width', 'height']) assert.ok(Math.abs(reset[side] - proposed[side]) < 1, `reset ${JSON.stringify(reset)}`);
      assert.equal(await driver.execute(`return ${position}`), '1 / 5');
    });

    it('saves with Enter under the proposed name and moves on', async () => {
      const { driver } = session;
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await photoShown(driver, '2 / 5', '1002');
      const output = join(destination, '1001.jpg');
      assert.equal(await imageInfo(output), '600 800 JPEG');
      // The file holds what the box showed: JPEG and scaling noise stay near 0.02, while a box
      // 15 screen pixels off, or another portrait, differs by more than 0.2.
      const seen = await differenceFromScreen(firstOnScreen.shot, firstOnScreen.outline, output);
      assert.ok(seen < 0.06, `the saved photo differs from the crop on screen by ${seen}`);
    });

    it('asks before a typed name replaces a file, ignores Enter meanwhile, and overwrites on O', async () => {
      const { driver } = session;
      await clickElement(driver, '//footer//input');
      await pressKeys(xvfb.display, 'Snipwell', 'ctrl+a');
      await typeText(xvfb.display, 'Snipwell', 'passport');
      // The s keys went into the field: no skip.
      assert.equal(await driver.execute(`return ${nameField}.value`), 'passport');
      assert.equal(await driver.execute(`return ${position}`), '2 / 5');
      // Enter in the name field saves, which finds the file there.
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await driver.waitFor('return document.querySelector("[role=dialog]") !== null', { what: 'the overwrite question' });
      const question = await driver.execute(
        `const dialog = document.querySelector("[role=dialog]");
         return {
           text: dialog.querySelector("p").textContent,
           code: dialog.querySelector("code").textContent,
           buttons: [...dialog.querySelectorAll("button")].map((b) => [b.firstChild.textContent.trim(), b.querySelector("kbd")?.textContent]),
           focus: document.activeElement?.firstChild?.textContent.trim() ?? null,
         };`,
      );
      assert.deepEqual(question, {
        text: 'passport.jpg already exists in the destination folder.',
        code: 'passport.jpg',
        buttons: [['Overwrite', 'O'], ['Keep both', 'B'], ['Cancel', 'Esc']],
        // The question takes the keyboard: its first button has the focus, the name field lost it.
        focus: 'Overwrite',
      });
      await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-overwrite'));

      await noteKeys(driver);
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await keysHandled(driver, 'Enter');
      assert.notEqual(await driver.execute('return document.querySelector("[role=dialog]")'), null);
      assert.equal(await driver.execute(`return ${position}`), '2 / 5');
      assert.equal(await imageInfo(join(destination, 'passport.jpg')), '100 100 JPEG');

      await pressKeys(xvfb.display, 'Snipwell', 'o');
      await photoShown(driver, '3 / 5', '1003');
      assert.equal(await driver.execute('return document.querySelector("[role=dialog]")'), null);
      assert.equal(await imageInfo(join(destination, 'passport.jpg')), '600 800 JPEG');
      assert.deepEqual((await readdir(destination)).sort(), ['1001.jpg', 'passport.jpg']);
    });

    it('marks a photo without a face, and S skips it', async () => {
      const { driver } = session;
      assert.equal(await driver.execute('return document.querySelector("footer .badge")?.textContent ?? null'), 'no face found — check the box');
      await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-no-face'));
      await pressKeys(xvfb.display, 'Snipwell', 's');
      await photoShown(driver, '4 / 5', '1004');
    });

    it('saves a photo stored on its side upright, framed like the same photo stored upright', async () => {
      const { driver } = session;
      assert.equal(await driver.execute('return document.querySelector("footer .badge")'), null);
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await photoShown(driver, '5 / 5', '1005');
      const turned = join(destination, '1004.jpg');
      assert.equal(await imageInfo(turned), '600 800 JPEG');
      // Both come from the same portrait: upright and framed alike they differ only by JPEG noise,
      // while a sideways picture or another framing differs as much as an unrelated photo.
      const alike = await imageDifference(turned, join(destination, 'passport.jpg'));
      const unrelated = await imageDifference(turned, join(destination, '1001.jpg'));
      assert.ok(alike < 0.05, `the turned photo's output differs from the upright one's by ${alike}`);
      assert.ok(unrelated > 0.15, `the astronaut's output differs from Grace Hopper's by only ${unrelated}`);
    });

    it('ends the batch with ArrowRight on the last photo and counts it only in the total', async () => {
      const { driver } = session;
      await pressKeys(xvfb.display, 'Snipwell', 'Right');
      await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
      const text = await driver.execute(bodyText);
      assert.ok(text.includes('3 saved · 1 skipped · 5 total'), text);
      assert.deepEqual(await driver.execute('return [...document.querySelectorAll(".skipped-list li")].map((item) => item.textContent)'), ['Cup Of Coffee 1003.png']);
    });

    it('wrote three outputs of 600 × 800 and left the photos folder as it was', async () => {
      const outputs = (await readdir(destination)).sort();
      assert.deepEqual(outputs, ['1001.jpg', '1004.jpg', 'passport.jpg']);
      for (const name of outputs) assert.equal(await imageInfo(join(destination, name)), '600 800 JPEG', name);
      assert.deepEqual(await folderDigest(photos), sourceBefore);
      const { code } = await closeApp(xvfb.display, session.app);
      assert.equal(code, 0);
      assert.equal(session.app.stdout + session.app.stderr, '', 'the app prints nothing');
    });
  });

  describe('a passport batch by the ICAO preset, then back to the default on the settings screen', () => {
    let folder;
    let destination;
    let photos;
    let settingsPath;
    let session;
    const position = 'document.querySelector("header .progress")?.textContent';
    const printInfo = async (file) => {
      const { stdout } = await execFileAsync('identify', ['-format', '%w %h %m %x %U', file]);
      return stdout.trim();
    };

    const space = appWorkspace();

    before(async () => {
      ({ xvfb, folder } = space);
      destination = join(folder.path, 'out');
      photos = join(folder.path, 'photos');
      await mkdir(destination);
      await mkdir(photos);
      await copyFile(graceSource, join(photos, 'Ann Lee 1.jpg'));
      await copyFile(graceSource, join(photos, 'Bea Lee 2.jpg'));
      const settingsFolder = join(folder.path, 'config', 'dev.orlenby.snipwell');
      settingsPath = join(settingsFolder, 'settings.json');
      await mkdir(settingsFolder, { recursive: true });
      // As the settings screen saves the preset.
      const settings = { destinationDir: destination, renameRule: 'last-word', outputWidth: 827, outputHeight: 1063, jpegQuality: 92 };
      await writeFile(settingsPath, JSON.stringify({ settings: { ...settings, framingPreset: 'icao-passport', headPercent: 75, crownPercent: 10, printDpi: 600 } }));
    });

    const outlineOfPhoto = async (driver, at, name) => {
      await driver.waitFor(`return ${position} === "${at}" && document.querySelector("footer input")?.value === "${name}"`, {
        what: `photo ${at}`,
        timeout: 60000,
      });
      return waitUntil(
        async () => {
          const outline = await cropOutlineOn(await screenshotWhenPainted(xvfb.display, driver, screenshotPath(`snipwell-app-preset-${name}`)));
          return Number.isFinite(outline.width) ? outline : null;
        },
        { what: 'the crop outline', interval: 300, timeout: 15000 },
      );
    };

    it('frames and writes a passport photo: 827 × 1063 at 600 dpi, a head of 75 % against 60 % by default', async () => {
      session = await space.start();
      const { driver } = session;
      await answerFolderChooser(xvfb.display, photosTitle, photos);
      const passport = await outlineOfPhoto(driver, '1 / 2', '1');
      assert.ok(Math.abs(passport.width / passport.height - 35 / 45) < 0.01, JSON.stringify(passport));
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await driver.waitFor(`return ${position} === "2 / 2"`, { what: 'the second photo' });
      assert.equal(await printInfo(join(destination, '1.jpg')), '827 1063 JPEG 600 PixelsPerInch');

      // Back to the default on the settings screen: the preset fills the size fields.
      await driver.execute('[...document.querySelectorAll("header button")].find((button) => button.textContent === "Settings").click(); return true');
      await driver.waitFor('return document.querySelector(".page select") !== null', { what: 'the settings screen' });
      await driver.execute(
        `const select = document.querySelector(".page select");
         select.value = "id-card";
         select.dispatchEvent(new Event("change", { bubbles: true }));
         return true`,
      );
      const sizes = await driver.execute('return [...document.querySelectorAll(".page input[type=number]")].map((input) => input.value)');
      // Framing, size, then the file-size limits (none) and the print sheet's gap (2 mm).
      assert.deepEqual(sizes, ['60', '8', '', '600', '800', '', '', '2']);
      await new Promise((done) => setTimeout(done, 1000));
      await screenshotWhenPainted(xvfb.display, driver, screenshotPath('snipwell-app-settings-framing'));
      await clickElement(driver, buttonXPath('Save settings'));
      await driver.waitFor('return document.querySelector(".page") === null', { what: 'the settings screen to close' });
      // The default is saved as it was before presets: no framing key at all.
      assert.equal(await readFile(settingsPath, 'utf8'), settingsFileWith(destination, { photos: [photos] }));

      // The same portrait at the default rule: the same head in a crop of 0.75 ÷ 0.6 the height.
      const idCard = await outlineOfPhoto(driver, '2 / 2', '2');
      assert.ok(Math.abs(idCard.width / idCard.height - 0.75) < 0.01, JSON.stringify(idCard));
      const ratio = passport.height / idCard.height;
      assert.ok(Math.abs(ratio - 0.6 / 0.75) < 0.03, `crop heights ${passport.height} and ${idCard.height}: ratio ${ratio}`);
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
      await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
      // Without a print resolution the output carries none, as before presets.
      assert.equal(await printInfo(join(destination, '2.jpg')), '600 800 JPEG 72 Undefined');
    });
  });
});
