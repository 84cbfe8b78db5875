// What the page says and writes where it used to stay silent or write black: a transparent PNG
// comes out on white, Save and "Save settings" say why they are off, and a failed settings save
// says why on the settings screen.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { openTool, makeFolder, writeSettingsFile, waitForHeader } from './browser.mjs';

const run = promisify(execFile);

/** The mean colour of a region of an image, each channel from 0 to 255. */
async function meanColour(file, geometry) {
  const { stdout } = await run('convert', [file, '-crop', geometry, '+repage', '-resize', '1x1!', '-depth', '8', 'txt:-']);
  const match = /\((\d+),(\d+),(\d+)/.exec(stdout.split('\n')[1]);
  return match.slice(1, 4).map(Number);
}

describe('saying why, and writing no black', () => {
  let session;
  let page;
  let source;
  let destination;
  let config;

  before(async () => {
    source = await makeFolder();
    // A red disc on a fully transparent square: the corners must come out white.
    await run('convert', ['-size', '300x400', 'xc:none', '-fill', '#d02020', '-draw', 'circle 150,200 150,120', path.join(source, 'Clear 3001.png')]);
    await run('convert', ['-size', '300x400', 'xc:#808080', path.join(source, 'Grey 3002.png')]);
    destination = await makeFolder();
    config = await makeFolder();
    await writeSettingsFile(config, { destinationDir: destination });
    session = await openTool({ configDir: config, pickFolder: async () => source });
    page = session.page;
  });
  after(async () => {
    await session?.close();
    for (const dir of [source, destination, config]) if (dir) await fs.rm(dir, { recursive: true, force: true });
  });

  const nameField = () => page.locator('footer input');

  test('a transparent PNG is written on white, never black', async () => {
    await waitForHeader(page, 'Snipwell 1 / 2 Clear 3001.png face detection off Settings');
    await nameField().waitFor();
    await page.keyboard.press('Enter');
    await waitForHeader(page, 'Snipwell 2 / 2 Grey 3002.png face detection off Settings');
    const output = path.join(destination, '3001.jpg');
    for (const corner of ['40x40+0+0', '40x40+560+760']) {
      const [red, green, blue] = await meanColour(output, corner);
      assert.ok(Math.min(red, green, blue) > 245, `corner ${corner} is ${red},${green},${blue}`);
    }
    const [red, green] = await meanColour(output, '100x100+250+350');
    assert.ok(red > 180 && green < 60, 'the disc is still red');
  });

  test('the name field says why Save is off', async () => {
    await nameField().waitFor();
    const hint = page.locator('footer .hint');
    // The photo keeps its place when a hint comes under the name.
    const stage = async () => JSON.stringify(await page.locator('.stage').boundingBox());
    const stageBefore = await stage();
    for (const [typed, expected] of [
      ['a:b', 'A name can\'t contain ":"'],
      ['ends.', "A name can't end with a dot"],
      ['.hidden', "A name can't start with a dot: the file would be hidden"],
      ['a\u200Fb', "A name can't contain a right-to-left mark (U+200F)"],
      ['   ', 'Type a name to save this photo'],
    ]) {
      await nameField().fill(typed);
      assert.equal(await hint.innerText(), expected);
      assert.equal(await page.locator('footer .save').isDisabled(), true);
      assert.equal(await stage(), stageBefore);
    }
    await nameField().fill('3002');
    assert.equal(await hint.innerText(), '');
  });

  test('the settings screen says why "Save settings" is off, and why a save failed', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    // The screen takes the keyboard: focus on its first field, the page behind inert.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('name')), 'renameRule');
    assert.equal(await page.evaluate(() => document.querySelector('.column').inert), true);
    await page.getByLabel('Width').fill('100000');
    await page.getByText('Width: a number of pixels from 100 to 10000', { exact: true }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Save settings' }).isDisabled(), true);
    await page.getByLabel('Height').fill('');
    await page.getByText('Height: a number of pixels from 100 to 10000', { exact: true }).waitFor();
    await page.getByLabel('Height').fill('600');
    await page.getByLabel('Width').fill('600');
    assert.equal(await page.locator('.page .problem').count(), 0);

    session.host.failOperations.add('storeSave');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByText('Could not save the settings: refused by test host', { exact: true }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Settings' }).count(), 1);
    session.host.failOperations.delete('storeSave');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor({ state: 'detached' });
  });
});
