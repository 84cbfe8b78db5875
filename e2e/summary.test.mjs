// The end of a batch and the saves before it: the note after a save that replaced a file, and the
// summary's destination folder, its lists and their "Copy list".

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { openOnPhotos, waitForHeader } from './browser.mjs';
import { portrait } from './analysisPhotos.mjs';
import { screenshotPath } from '../tests/screenshots.mjs';

describe('saves that replace a file, and the summary', () => {
  let session;
  let page;
  const note = () => page.locator('.saved-note');
  const nameIs = (name) => page.waitForFunction((expected) => document.querySelector('footer input')?.value === expected, name);
  const photoIs = (position, name) => waitForHeader(page, `Snipwell ${position} / 4 ${name} Settings`);

  before(async () => {
    // The same portrait three times, which fails two checks, and a grey picture without a face.
    const failing = portrait(14);
    session = await openOnPhotos({ '1045.jpg': failing, '1046.jpg': failing, '1047.jpg': failing, '1048.jpg': [300, 400] }, {}, { models: true });
    page = session.page;
    await fs.writeFile(path.join(session.destination, '1046.jpg'), 'made before the batch');
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.host.url });
  });
  after(async () => session?.close());

  test('a save to a free name says nothing', async () => {
    await nameIs('1045');
    await page.keyboard.press('Enter');
    await photoIs(2, '1046.jpg');
    assert.equal(await note().innerText(), '');
  });

  test('Overwrite is told in a polite note that leaves the focus alone and goes after a few seconds', async () => {
    await nameIs('1046');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'File exists' }).waitFor();
    await page.keyboard.press('o');
    await photoIs(3, '1047.jpg');
    await page.getByRole('status').filter({ hasText: 'Replaced 1046.jpg' }).waitFor();
    assert.equal(await note().getAttribute('aria-live'), 'polite');
    assert.equal(await note().isVisible(), true);
    assert.equal(await page.evaluate(() => document.activeElement?.closest('.saved-note') ?? null), null);
    await page.waitForFunction(() => document.querySelector('.saved-note')?.textContent === '', null, { timeout: 8000 });
    assert.equal(await note().isVisible(), false);
  });

  test("saving a photo again over its own output is told too, and the next save takes the note away", async () => {
    await page.keyboard.press('ArrowLeft');
    await photoIs(2, '1046.jpg saved as 1046.jpg');
    await nameIs('1046');
    await page.keyboard.press('Enter');
    await photoIs(3, '1047.jpg');
    await page.getByText('Replaced 1046.jpg', { exact: true }).waitFor();
    await nameIs('1047');
    await page.keyboard.press('Enter');
    await photoIs(4, '1048.jpg');
    assert.equal(await note().innerText(), '');
  });

  test('the summary keeps its counts line and names the destination folder', async () => {
    await page.keyboard.press('s');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    assert.equal(await page.locator('.summary .counts').innerText(), '3 saved · 1 skipped · 4 total');
    assert.equal(await page.locator('.summary .destination .path').innerText(), session.destination);
  });

  test('lists the skipped and the replaced as lists, each under its title', async () => {
    const list = (kind) => page.locator(`.summary-list.${kind}-list`);
    assert.equal(await list('skipped').locator('h3').innerText(), 'Skipped (1)');
    assert.deepEqual(await list('skipped').locator('ul > li').allInnerTexts(), ['1048.jpg']);
    assert.equal(await list('replaced').locator('h3').innerText(), 'Replaced (1)');
    assert.deepEqual(await list('replaced').locator('ul > li').allInnerTexts(), ['1046.jpg']);
    // The portrait's eyes are 50 px apart, and its cheeks lit unevenly.
    const failed = 'Low resolution, Uneven light';
    assert.equal(await list('warned').locator('h3').innerText(), 'Saved with a warning (3)');
    assert.deepEqual(await list('warned').locator('ul > li').allInnerTexts(), [`1045.jpg ${failed}`, `1046.jpg ${failed}`, `1047.jpg ${failed}`]);
    await page.screenshot({ path: screenshotPath('snipwell-summary-lists') });
  });

  test('"Copy list" puts the list on the clipboard, a line each', async () => {
    const replaced = page.locator('.summary-list.replaced-list');
    await replaced.getByRole('button', { name: 'Copy list' }).click();
    await replaced.getByRole('status').filter({ hasText: 'Copied' }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '1046.jpg\n');
    await page.locator('.summary-list.skipped-list').getByRole('button', { name: 'Copy list' }).click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '1048.jpg\n');
  });

  test('"Open folder" asks the host to show the destination, and says so when it cannot', async () => {
    await page.getByRole('button', { name: 'Open folder' }).click();
    await page.waitForFunction(() => true);
    assert.deepEqual(session.host.openedFolders, [session.destination]);
    session.host.failOperations.add('openFolder');
    await page.getByRole('button', { name: 'Open folder' }).click();
    await page.getByRole('alert').filter({ hasText: 'Could not open the folder: refused by test host' }).waitFor();
  });
});
