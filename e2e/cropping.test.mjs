// The whole cropping workflow in Chromium with the real models and real photos: photos shown
// upright whatever their name says, edits of the crop that the written file follows, the output
// size and quality, the overwrite question with its three answers, and writes that fail.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { openTool, makeFolder, writeSettingsFile, waitForHeader } from './browser.mjs';
import { makeAnalysisPhotos } from './analysisPhotos.mjs';
import { screenshotPath } from '../tests/screenshots.mjs';

const run = promisify(execFile);

// Not the defaults, so the written files show that the settings in force were used.
const output = { width: 450, height: 600, quality: 85 };
const aspect = output.width / output.height;
/** Grace Hopper's portrait upright; the sideways copy is stored 600 × 512. */
const upright = { width: 512, height: 600 };

const batch = [
  ['01 up.jpg', 'grace-side.jpg'],
  ['02 resize.jpg', 'grace-side.jpg'],
  ['03 wheel.jpg', 'grace-side.jpg'],
  ['04 png.jpg', 'astronaut.png'],
  ['05 a.jpg', 'grace.jpg'],
  ['06 b.jpg', 'grace.jpg'],
  ['07 notes.jpg', null],
  ['08 plain.png', 'plain.png'],
];

/** Width, height and estimated JPEG quality of a file, as ImageMagick reads it. */
async function identify(file) {
  const { stdout } = await run('identify', ['-format', '%m %w %h %Q', file]);
  return stdout.trim();
}

/** The picture as 45 × 60 grey pixels, enough to tell one crop of a photo from another. */
async function thumbnail(args) {
  const { stdout } = await run('convert', [...args, '-resize', '45x60!', '-colorspace', 'gray', '-depth', '8', 'gray:-'], {
    encoding: 'buffer',
    maxBuffer: 1 << 20,
  });
  return stdout;
}

/** Mean absolute difference of two thumbnails, 0 to 255. */
function difference(a, b) {
  assert.equal(a.length, b.length);
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length;
}

/** The crop of the reference photo scaled onto the output size, drawn by ImageMagick. */
function expectedOutput(reference, crop) {
  const scale = output.width / crop.width;
  return thumbnail([
    reference,
    '-define', `distort:viewport=${output.width}x${output.height}+0+0`,
    '-distort', 'SRT', `${crop.x},${crop.y} ${scale} 0 0,0`,
    '+repage',
  ]);
}

describe('cropping and saving a batch with the real models', { timeout: 240_000 }, () => {
  let session;
  let page;
  let photos;
  let source;
  let destination;
  let config;
  let reference;

  before(async () => {
    photos = await makeAnalysisPhotos();
    source = await makeFolder({ '07 notes.jpg': 'not a picture' });
    for (const [name, from] of batch) if (from) await fs.copyFile(path.join(photos, from), path.join(source, name));
    reference = path.join(photos, 'grace-upright.png');
    await run('convert', [path.join(photos, 'grace-side.jpg'), '-auto-orient', reference]);
    destination = await makeFolder({ 'A.jpg': 'someone else' });
    config = await makeFolder();
    await writeSettingsFile(config, {
      destinationDir: destination,
      outputWidth: output.width,
      outputHeight: output.height,
      jpegQuality: output.quality,
    });
    session = await openTool({ configDir: config, failModels: false, pickFolder: async () => source });
    page = session.page;
  });
  after(async () => {
    await session?.close();
    for (const dir of [photos, source, destination, config]) if (dir) await fs.rm(dir, { recursive: true, force: true });
  });

  const header = (text) => waitForHeader(page, `Snipwell ${text} Settings`);
  const nameField = () => page.locator('footer input');
  const dialog = () => page.getByRole('dialog');
  const written = (name) => path.join(destination, name);

  /** Waits for the photo at that header text to be drawn in the crop view. */
  async function photoOnScreen(text) {
    await header(text);
    await page.locator('.stage canvas').waitFor({ timeout: 60_000 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }

  /**
   * Where the crop view puts the photo: its fitted scale and the surface's corner in the window,
   * with the 8-pixel margin kept free around the photo for the handles.
   */
  async function viewFit(image) {
    const margin = 8;
    const box = await page.evaluate(() => {
      const stage = document.querySelector('.stage');
      const bounds = stage.querySelector('canvas').getBoundingClientRect();
      return { left: bounds.left, top: bounds.top, width: stage.clientWidth, height: stage.clientHeight };
    });
    const scale = Math.min((box.width - 2 * margin) / image.width, (box.height - 2 * margin) / image.height);
    const left = box.left + (box.width - image.width * scale) / 2;
    const top = box.top + (box.height - image.height * scale) / 2;
    return {
      /** A whole window pixel near the image point, and the image point it stands for exactly. */
      at(x, y) {
        const screen = { x: Math.round(left + x * scale), y: Math.round(top + y * scale) };
        return { screen, image: { x: (screen.x - left) / scale, y: (screen.y - top) / scale } };
      },
    };
  }

  /** Width ÷ height of the drawn photo: the painted run across the surface's middle row and column. */
  function drawnPhotoRatio() {
    return page.evaluate(() => {
      const surface = document.querySelector('.stage canvas');
      const context = surface.getContext('2d');
      const painted = (pixels) => pixels.filter((_, i) => i % 4 === 3 && pixels[i] > 0).length;
      const row = context.getImageData(0, Math.floor(surface.height / 2), surface.width, 1).data;
      const column = context.getImageData(Math.floor(surface.width / 2), 0, 1, surface.height).data;
      return painted(row) / painted(column);
    });
  }

  /** Clicks the button and waits until the write it starts has failed and Save is enabled again. */
  async function clickToFailedWrite(button) {
    const answer = page.waitForResponse((response) => response.url().endsWith('/ipc/writeFile'));
    await page.getByRole('button', { name: button }).click();
    assert.equal((await answer).status(), 500);
    await page.waitForFunction(() => document.querySelector('footer .save')?.disabled === false);
  }

  async function drag(from, to) {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
  }

  /** Enlarges the crop to the largest that fits, then pushes it into the top-left corner: (0, 0, 450, 600). */
  async function cropTopLeft() {
    const fit = await viewFit(upright);
    const middle = fit.at(256, 300).screen;
    await page.mouse.move(middle.x, middle.y);
    for (let i = 0; i < 30; i++) await page.mouse.wheel(0, 100);
    await drag(middle, fit.at(-10, 100).screen);
    return fit;
  }

  /** Checks the written file's format, size and quality, and that it shows the crop of the upright photo. */
  async function assertWritten(file, crop) {
    assert.equal(await identify(file), `JPEG ${output.width} ${output.height} ${output.quality}`);
    const away = difference(await thumbnail([file]), await expectedOutput(reference, crop));
    assert.ok(away < 2, `written crop differs by ${away.toFixed(2)} from ${JSON.stringify(crop)}`);
  }

  test('shows a photo stored sideways upright, with its proposed crop and name', async () => {
    assert.equal(await identify(path.join(source, '01 up.jpg')), 'JPEG 600 512 92');
    await photoOnScreen('1 / 8 01 up.jpg');
    await page.screenshot({ path: screenshotPath('snipwell-cropping') });
    const ratio = await drawnPhotoRatio();
    assert.ok(Math.abs(ratio - upright.width / upright.height) < 0.01, `drawn photo ratio ${ratio}`);
    assert.equal(await nameField().inputValue(), 'up');
    assert.equal(await page.locator('.badge').count(), 0);
  });

  test('a dragged crop is written at the output size and quality, and the next photo follows', async () => {
    await cropTopLeft();
    await page.getByRole('button', { name: 'Save' }).click();
    await photoOnScreen('2 / 8 02 resize.jpg');
    await assertWritten(written('up.jpg'), { x: 0, y: 0, width: 450, height: 600 });
    assert.equal(await nameField().inputValue(), 'resize');
  });

  test('a corner resize is written as resized', async () => {
    const fit = await cropTopLeft();
    const target = fit.at(300, 400);
    await drag(fit.at(447, 597).screen, target.screen);
    // Grabbed just inside the bottom-right corner, whose edge pixel may belong to the footer; the
    // anchor is the top-left corner, and the crop reaches the pointer at the output aspect.
    const height = Math.max(target.image.y, target.image.x / aspect);
    await nameField().press('Enter');
    await photoOnScreen('3 / 8 03 wheel.jpg');
    await assertWritten(written('resize.jpg'), { x: 0, y: 0, width: height * aspect, height });
  });

  test('a wheel step is written around the same centre', async () => {
    const fit = await cropTopLeft();
    const target = fit.at(300, 400);
    await drag(fit.at(447, 597).screen, target.screen);
    const height = Math.max(target.image.y, target.image.x / aspect);
    await page.mouse.wheel(0, -100);
    const smaller = height / 1.05;
    await page.keyboard.press('Enter');
    await photoOnScreen('4 / 8 04 png.jpg');
    const inset = (height - smaller) / 2;
    await assertWritten(written('wheel.jpg'), { x: inset * aspect, y: inset, width: smaller * aspect, height: smaller });
  });

  test('a PNG named .jpg is shown, and a taken name asks; Cancel changes nothing', async () => {
    assert.ok(Math.abs((await drawnPhotoRatio()) - 1) < 0.01, 'the square astronaut is drawn');
    await nameField().fill('A');
    await nameField().press('Enter');
    await dialog().waitFor();
    assert.equal(await dialog().locator('p').innerText(), 'A.jpg already exists in the destination folder.');
    // The question holds the keyboard, on its first button; the name field let go of it.
    assert.equal(await page.evaluate(() => document.activeElement?.firstChild?.textContent.trim()), 'Overwrite');
    await page.screenshot({ path: screenshotPath('snipwell-overwrite') });
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await dialog().waitFor({ state: 'detached' });
    await header('4 / 8 04 png.jpg');
    assert.equal(await nameField().inputValue(), 'A');
    await page.waitForFunction(() => document.activeElement === document.querySelector('footer input'));
    assert.equal(await fs.readFile(written('A.jpg'), 'utf8'), 'someone else');
  });

  test('O overwrites the file and moves on', async () => {
    await page.getByRole('button', { name: 'Save' }).click();
    await dialog().waitFor();
    await page.keyboard.press('O');
    await photoOnScreen('5 / 8 05 a.jpg');
    assert.equal(await identify(written('A.jpg')), `JPEG ${output.width} ${output.height} ${output.quality}`);
  });

  test('"Keep both" writes the first free numbered name', async () => {
    await nameField().fill('A');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('button', { name: 'Keep both' }).click();
    await photoOnScreen('6 / 8 06 b.jpg');
    assert.equal(await identify(written('A (2).jpg')), `JPEG ${output.width} ${output.height} ${output.quality}`);
  });

  test("saving a photo again under its own last name replaces its file without asking", async () => {
    const before = await fs.readFile(written('A (2).jpg'));
    await page.keyboard.press('ArrowLeft');
    await photoOnScreen('5 / 8 05 a.jpg saved as A (2).jpg');
    assert.equal(await nameField().inputValue(), 'A (2)');
    const middle = (await viewFit(upright)).at(256, 300).screen;
    await page.mouse.move(middle.x, middle.y);
    await page.mouse.wheel(0, -100);
    await page.keyboard.press('Enter');
    await photoOnScreen('6 / 8 06 b.jpg');
    assert.equal(await dialog().count(), 0);
    assert.notDeepEqual(await fs.readFile(written('A (2).jpg')), before);
  });

  test('B keeps both again with the next number', async () => {
    await nameField().fill('A');
    await nameField().press('Enter');
    await dialog().waitFor();
    await page.keyboard.press('b');
    await header('7 / 8 07 notes.jpg');
    assert.deepEqual((await fs.readdir(destination)).sort(), ['A (2).jpg', 'A (3).jpg', 'A.jpg', 'resize.jpg', 'up.jpg', 'wheel.jpg']);
  });

  test('a file that is not a picture is never shown but says so, and S skips it', async () => {
    await page.getByText('Could not open this photo: not a JPEG or PNG picture', { exact: true }).waitFor();
    assert.equal(await page.locator('.stage, footer').count(), 0);
    await page.keyboard.press('s');
    await photoOnScreen('8 / 8 08 plain.png');
  });

  test('without a face the badge shows; a write into a missing folder says why and changes nothing', async () => {
    assert.equal(await page.locator('.badge').innerText(), 'no face found — check the box');
    await page.screenshot({ path: screenshotPath('snipwell-no-face') });
    const away = `${destination}-away`;
    await fs.rename(destination, away);
    try {
      await nameField().fill('P');
      await clickToFailedWrite('Save');
      await header('8 / 8 08 plain.png');
      assert.equal(await dialog().count(), 0);
      assert.equal(await page.getByRole('alert').innerText(), 'Could not save P.jpg: the destination folder does not exist');
    } finally {
      await fs.rename(away, destination);
    }
  });

  test('a failed write leaves the question open and says why inside it, and answering again writes', async () => {
    await fs.writeFile(written('P.jpg'), 'taken');
    await page.getByRole('button', { name: 'Save' }).click();
    await dialog().waitFor();
    const away = `${destination}-away`;
    await fs.rename(destination, away);
    try {
      await clickToFailedWrite('Overwrite');
      assert.equal(await dialog().locator('p').first().innerText(), 'P.jpg already exists in the destination folder.');
      assert.equal(await dialog().getByRole('alert').innerText(), 'Could not save P.jpg: the destination folder does not exist');
      await header('8 / 8 08 plain.png');
    } finally {
      await fs.rename(away, destination);
    }
    await page.keyboard.press('o');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    assert.equal(await page.locator('.summary .counts').innerText(), '7 saved · 1 skipped · 8 total');
    assert.equal(await identify(written('P.jpg')), `JPEG ${output.width} ${output.height} ${output.quality}`);
  });
});
