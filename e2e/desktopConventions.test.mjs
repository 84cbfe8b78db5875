// The page's desktop conventions in Chromium: the keys list and the About box, folders dropped on
// the window, and the recent photo folders on the idle screen.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { pathToFileURL } from 'node:url';
import { makeFolder, openOnPhotos, waitForHeader } from './browser.mjs';

/** Drops onto the page what a file manager hands over: a text/uri-list of the given URIs and as many files. */
async function dropUris(page, uris, fileCount = uris.length) {
  await page.evaluate(
    ([list, files]) => {
      const data = new DataTransfer();
      data.setData('text/uri-list', list);
      for (let i = 0; i < files; i++) data.items.add(new File(['x'], `item-${i}`));
      const target = document.querySelector('main') ?? document.body;
      for (const type of ['dragenter', 'dragover', 'drop']) {
        target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }));
      }
    },
    [uris.map((uri) => `${uri}\r\n`).join(''), fileCount],
  );
}

describe('the keys list and the About box', () => {
  let session;
  let page;
  const keys = () => page.getByRole('dialog', { name: 'Keys' });
  const about = () => page.getByRole('dialog', { name: 'About Snipwell' });

  before(async () => {
    session = await openOnPhotos({ 'a.jpg': [300, 400], 'b.jpg': [300, 400] });
    page = session.page;
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'a');
  });
  after(async () => session?.close());

  for (const [name, press] of [
    ['F1', 'F1'],
    ['Ctrl+?', 'Control+Shift+Slash'],
  ]) {
    test(`${name} opens the keys list over the photo, and Esc closes it`, async () => {
      await page.keyboard.press(press);
      await keys().waitFor();
      assert.equal(await page.locator('.column').getAttribute('inert'), '');
      await page.keyboard.press('Escape');
      await keys().waitFor({ state: 'detached' });
      assert.equal(await page.locator('.column').getAttribute('inert'), null);
    });
  }

  test('lists the cropping keys, the overview\'s, the question\'s keys and the window keys', async () => {
    await page.getByRole('button', { name: 'Keys and About' }).click();
    await keys().waitFor();
    const captions = await keys().locator('caption').allInnerTexts();
    assert.deepEqual(captions, ['While cropping', 'In the overview', 'In the question "… already exists"', 'Anywhere']);
    const text = await keys().innerText();
    for (const words of ['skip the photo', 'open the focused photo in the editor', 'overwrite the file', 'keep both', 'Ctrl + Q / Ctrl + W', 'F1 or Ctrl + ?']) {
      assert.ok(text.includes(words), `${words} in ${text}`);
    }
  });

  test('keeps the page\'s keys off and Tab inside while open', async () => {
    for (const key of ['s', 'ArrowRight', 'Enter', 'Shift+ArrowUp']) await page.keyboard.press(key);
    for (let i = 0; i < 5; i++) await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]'))), true);
    await page.keyboard.press('Escape');
    await waitForHeader(page, 'Snipwell 1 / 2 a.jpg face detection off Settings');
    assert.deepEqual(await fs.readdir(session.destination), []);
  });

  test('About shows the version, the licence, the privacy promise and the notices', async () => {
    await page.keyboard.press('F1');
    await page.getByRole('button', { name: 'About Snipwell…' }).click();
    await about().waitFor();
    const text = await about().innerText();
    assert.match(text, /Snipwell \d+\.\d+\.\d+/);
    assert.ok(text.includes('Copyright 2026 Orlenby'), text);
    assert.ok(text.includes('Nothing leaves this computer:'), text);
    assert.ok(text.includes('/usr/share/doc/snipwell/copyright'), text);
    const notices = await fs.readFile(new URL('../data/THIRD-PARTY-NOTICES', import.meta.url), 'utf8');
    assert.equal(await about().locator('pre.notices').textContent(), notices);
    await page.keyboard.press('s');
    await page.keyboard.press('Escape');
    await about().waitFor({ state: 'detached' });
    await waitForHeader(page, 'Snipwell 1 / 2 a.jpg face detection off Settings');
  });
});

describe('folders dropped on the window, and the recent ones', () => {
  let session;
  let page;
  let other;
  let gone;

  before(async () => {
    session = await openOnPhotos({ 'a.jpg': [300, 400] });
    page = session.page;
    other = await makeFolder({ 'x 1.png': '', 'x 2.png': '' });
    gone = await makeFolder({ 'g.jpg': '' });
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'a');
  });
  after(async () => {
    await session?.close();
    for (const dir of [other, gone]) if (dir) await fs.rm(dir, { recursive: true, force: true });
  });

  const dropNote = () => page.locator('.drop-note');

  test('a dropped folder starts a batch of it', async () => {
    await dropUris(page, [pathToFileURL(other).href]);
    await waitForHeader(page, 'Snipwell 1 / 2 x 1.png face detection off Settings');
  });

  for (const [name, uris, files] of [
    ['two folders', () => [pathToFileURL(other).href, pathToFileURL(gone).href], 2],
    ['one folder among two items', () => [pathToFileURL(other).href], 2],
    ['a file', () => [pathToFileURL(`${other}/x 1.png`).href], 1],
    ['a web address', () => ['https://example.org/photos'], 0],
  ]) {
    test(`${name} is refused with a word and changes nothing`, async () => {
      await dropUris(page, uris(), files);
      await page.getByRole('status').filter({ hasText: 'Drop one folder of photos' }).waitFor();
      await waitForHeader(page, 'Snipwell 1 / 2 x 1.png face detection off Settings');
      await page.waitForFunction(() => document.querySelector('.drop-note')?.textContent === '', null, { timeout: 6000 });
      assert.equal(await dropNote().isVisible(), false);
    });
  }

  test('what the host took from a file manager goes by the same rule: a folder starts a batch, a file is refused', async () => {
    /** Hands the page a drop as the desktop host does where the engine hides its paths from the page. */
    const hostDrops = (uris) => page.evaluate((list) => globalThis.snipwellDroppedUris(list.map((uri) => `${uri}\r\n`).join(''), list.length), uris);
    await hostDrops([pathToFileURL(gone).href]);
    await waitForHeader(page, 'Snipwell 1 / 1 g.jpg face detection off Settings');
    for (const uris of [[pathToFileURL(`${other}/x 1.png`).href], [pathToFileURL(other).href, pathToFileURL(gone).href]]) {
      await hostDrops(uris);
      await page.getByRole('status').filter({ hasText: 'Drop one folder of photos' }).waitFor();
      await waitForHeader(page, 'Snipwell 1 / 1 g.jpg face detection off Settings');
      await page.waitForFunction(() => document.querySelector('.drop-note')?.textContent === '', null, { timeout: 6000 });
    }
    await hostDrops([pathToFileURL(other).href]);
    await waitForHeader(page, 'Snipwell 1 / 2 x 1.png face detection off Settings');
  });

  test('the idle screen offers the recent photo folders, newest first, and opens one', async () => {
    await dropUris(page, [pathToFileURL(gone).href]);
    await waitForHeader(page, 'Snipwell 1 / 1 g.jpg face detection off Settings');
    await page.keyboard.press('s');
    await page.getByRole('button', { name: 'Open another folder…' }).waitFor();
    session.host.pickFolder = async () => null;
    await page.getByRole('button', { name: 'Open another folder…' }).click();
    const recent = page.getByRole('region', { name: 'Recent folders' });
    await recent.waitFor();
    assert.deepEqual(await recent.getByRole('button').evaluateAll((buttons) => buttons.map((button) => button.title)), [gone, other, session.source]);
    await recent.getByRole('button').nth(1).click();
    await waitForHeader(page, 'Snipwell 1 / 2 x 1.png face detection off Settings');
  });

  test('a recent folder that is gone says so', async () => {
    await fs.rm(gone, { recursive: true, force: true });
    await page.keyboard.press('s');
    await page.keyboard.press('s');
    session.host.pickFolder = async () => null;
    await page.getByRole('button', { name: 'Open another folder…' }).click();
    const recent = page.getByRole('region', { name: 'Recent folders' });
    await recent.waitFor();
    await recent.getByRole('button', { name: new RegExp(`^${gone.split('/').pop()}`) }).click();
    await page.getByText(`The folder ${gone} is no longer there.`, { exact: true }).waitFor();
  });
});
