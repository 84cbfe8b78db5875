// Stepping through a batch: listing, the keys, Skip, the summary and "Go back", the settings
// screen over the batch, and folders without photos.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { openTool, makeFolder, writeSettingsFile, waitForHeader } from './browser.mjs';
import { screenshotPath } from '../tests/screenshots.mjs';

describe('a batch of photos', () => {
  let session;
  let page;
  const folders = {};
  const answers = [];

  before(async () => {
    folders.photos = await makeFolder({ 'c.png': 'c', 'd.gif': 'd', 'a.JPG': 'a', 'e.jpg/': '', 'b.jpeg': 'b' });
    folders.empty = await makeFolder({ 'notes.txt': 'x' });
    folders.numbered = await makeFolder({ 'p10.jpg': '', 'p2.jpg': '' });
    folders.config = await makeFolder();
    await writeSettingsFile(folders.config, { destinationDir: folders.config, outputWidth: 600, zoom: 1 });
    answers.push(folders.photos);
    session = await openTool({ configDir: folders.config, pickFolder: async () => answers.shift() ?? null });
    page = session.page;
  });
  after(async () => {
    await session?.close();
    for (const dir of Object.values(folders)) await fs.rm(dir, { recursive: true, force: true });
  });

  const header = (text) => waitForHeader(page, `Snipwell ${text} face detection off Settings`);

  test('keeps the three photo files, in order, and asks with the photo title', async () => {
    await header('1 / 3 a.JPG');
    assert.deepEqual(session.host.pickFolderTitles, ['Choose the folder with the photos to crop']);
    // The stand-in files hold one letter each: they say why they cannot be opened.
    await page.getByText('Could not open this photo: not a JPEG or PNG picture', { exact: true }).waitFor();
    assert.equal(await page.locator('header .file').getAttribute('title'), 'a.JPG');
  });

  test('moves with the arrows and stays put on the first photo', async () => {
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowRight');
    await header('2 / 3 b.jpeg');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await header('1 / 3 a.JPG');
  });

  test('skips with s and shows the chip when going back', async () => {
    await page.keyboard.press('s');
    await header('2 / 3 b.jpeg');
    await page.keyboard.press('ArrowLeft');
    await header('1 / 3 a.JPG skipped');
  });

  test('Enter presses the focused button instead of saving', async () => {
    await page.getByRole('button', { name: 'Settings' }).focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Settings' }).waitFor({ state: 'detached' });
    await header('1 / 3 a.JPG skipped');
  });

  test('letters and arrows typed into a text field stay there', async () => {
    await page.evaluate(() => {
      const field = document.createElement('input');
      field.type = 'text';
      field.id = 'probe';
      document.body.append(field);
      field.focus();
    });
    await page.keyboard.type('sS');
    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(200);
    assert.equal(await page.locator('#probe').inputValue(), 'sS');
    await header('1 / 3 a.JPG skipped');
    await page.evaluate(() => document.getElementById('probe')?.remove());
  });

  test('keys do nothing while the settings screen is open, and Cancel changes nothing', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    for (const key of ['ArrowRight', 's', 'S', 'Enter']) await page.keyboard.press(key);
    await page.getByLabel('Width').fill('700');
    answers.push(folders.empty);
    await page.getByRole('button', { name: 'Browse…' }).click();
    await page.locator('.page .path', { hasText: folders.empty }).waitFor();
    await page.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor({ state: 'detached' });
    await header('1 / 3 a.JPG skipped');
    const stored = JSON.parse(await fs.readFile(path.join(folders.config, 'settings.json'), 'utf8'));
    assert.deepEqual(stored.settings, { destinationDir: folders.config, outputWidth: 600, zoom: 1 });
  });

  test('Esc closes the settings screen as Cancel does', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    await page.getByLabel('Width').fill('700');
    await page.keyboard.press('Escape');
    await page.getByRole('heading', { name: 'Settings' }).waitFor({ state: 'detached' });
    await header('1 / 3 a.JPG skipped');
    const stored = JSON.parse(await fs.readFile(path.join(folders.config, 'settings.json'), 'utf8'));
    assert.deepEqual(stored.settings, { destinationDir: folders.config, outputWidth: 600, zoom: 1 });
  });

  test('saving the settings while cropping reloads the same photo', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByLabel('Width').fill('700');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor({ state: 'detached' });
    await header('1 / 3 a.JPG skipped');
    // Read again: the failure is told anew, not kept from before the save.
    await page.getByText('Could not open this photo: not a JPEG or PNG picture', { exact: true }).waitFor();
    const stored = JSON.parse(await fs.readFile(path.join(folders.config, 'settings.json'), 'utf8'));
    assert.deepEqual(stored.settings, {
      destinationDir: folders.config,
      jpegQuality: 92,
      outputHeight: 800,
      outputWidth: 700,
      renameRule: 'last-word',
      zoom: 1,
    });
  });

  test('ends with the summary after the last photo, pending ones counted only in the total', async () => {
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await header('3 / 3 c.png');
    await page.keyboard.press('S');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    await waitForHeader(page, 'Snipwell face detection off Settings');
    const lines = (await page.locator('.summary').innerText()).split('\n').filter((line) => line.trim() !== '');
    assert.deepEqual(lines, [
      'Batch finished',
      '0 saved · 2 skipped · 3 total',
      `Saved in ${folders.config} Open folder`,
      'Skipped (2)',
      'Copy list',
      'a.JPG',
      'c.png',
      'Go back',
      'Open another folder…',
    ]);
    assert.deepEqual(await page.locator('.skipped-list ul > li').allInnerTexts(), ['a.JPG', 'c.png']);
    await page.screenshot({ path: screenshotPath('snipwell-summary') });
  });

  test('keys do nothing on the summary', async () => {
    await page.keyboard.press('ArrowLeft');
    await page.waitForTimeout(100);
    assert.equal(await page.getByRole('heading', { name: 'Batch finished' }).count(), 1);
  });

  test('"Go back" shows the last photo with its chip and resets nothing', async () => {
    await page.getByRole('button', { name: 'Go back' }).click();
    await header('3 / 3 c.png skipped');
    await page.keyboard.press('ArrowRight');
    await page.getByText('0 saved · 2 skipped · 3 total', { exact: true }).waitFor();
  });

  test('a summary without skipped photos has no skipped line', async () => {
    answers.push(folders.numbered);
    await page.getByRole('button', { name: 'Open another folder…' }).click();
    await header('1 / 2 p2.jpg');
    await page.keyboard.press('ArrowRight');
    await header('2 / 2 p10.jpg');
    await page.keyboard.press('ArrowRight');
    await page.getByText('0 saved · 0 skipped · 2 total', { exact: true }).waitFor();
    assert.equal(await page.locator('.skipped-list').count(), 0);
  });

  test('saving the settings on the summary changes nothing on screen', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('button', { name: 'Save settings' }).click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor({ state: 'detached' });
    await page.getByText('0 saved · 0 skipped · 2 total', { exact: true }).waitFor();
  });

  test('an empty folder says so, also after a later cancelled prompt', async () => {
    const message = 'No JPG or PNG files in that folder — pick another one.';
    answers.push(folders.empty);
    await page.getByRole('button', { name: 'Open another folder…' }).click();
    await page.getByText(message, { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Choose folder…' }).click();
    await page.waitForTimeout(200);
    await page.getByText(message, { exact: true }).waitFor();
    assert.deepEqual(session.host.pickFolderTitles, [
      'Choose the folder with the photos to crop',
      'Choose the destination folder for cropped photos',
      ...Array(3).fill('Choose the folder with the photos to crop'),
    ]);
  });
});
