// The overview of the whole batch in Chromium: the grid of prepared photos with its filters and
// marks, the keys that move its focus and open a photo, and "Save all sure photos" with its holds,
// a name taken in the destination, a Cancel, and a write that fails.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { openOnPhotos, waitForHeader } from './browser.mjs';
import { portrait } from './analysisPhotos.mjs';

// Sure photos that each fail a check or two (every portrait is too small for the resolution check),
// a grey picture without a face, a portrait whose head is off the rule's share, and a file that is
// no picture.
const photos = {
  'Ann 1041.jpg': portrait(14), // low resolution, uneven light
  'Ben 1042.jpg': portrait(13), // low resolution, uneven light; 1042.jpg is in the destination
  'Cy 1043.jpg': portrait(12), // low resolution, background not plain
  'Dee 1044.jpg': [300, 400],
  'Eve 1045.jpg': portrait(42),
  'Fay 1046.jpg': portrait(16), // low resolution, background not plain
  'Gus 1047.jpg': path.join(path.dirname(portrait(1)), 'README.md'),
};

/** Waits until the background has prepared every photo: no tile waits for its picture any more. */
async function allPrepared(page) {
  await page.waitForFunction(() => document.querySelectorAll('.tile').length > 0 && document.querySelectorAll('.tile.to-do').length === 0, null, { timeout: 120_000 });
}

const tileStates = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.tile')].map((tile) => `${tile.querySelector('.name').textContent} ${tile.querySelector('.state').textContent}`));
const focused = (page) => page.evaluate(() => document.querySelector('.tile.focused .name')?.textContent ?? null);
const chipLabels = (page) => page.evaluate(() => [...document.querySelectorAll('.filters .filter')].map((chip) => chip.textContent));
const saveButton = (page) => page.getByRole('button', { name: /^Save all sure photos/ });

describe('the overview of the batch', () => {
  let session;
  let page;

  before(async () => {
    session = await openOnPhotos(photos, {}, { models: true });
    page = session.page;
    await fs.writeFile(path.join(session.destination, '1042.jpg'), 'made before the batch');
    // Four tiles to a row, so the grid has rows to move between.
    await page.setViewportSize({ width: 700, height: 800 });
  });
  after(async () => session?.close());

  test('opens with G from the editor, each photo with its output name and state once prepared', async () => {
    await page.getByRole('button', { name: 'Overview' }).waitFor();
    await page.keyboard.press('g');
    await page.getByRole('listbox', { name: 'Photos of the batch' }).waitFor();
    await allPrepared(page);
    assert.deepEqual(await tileStates(page), [
      '1041.jpg sure',
      '1042.jpg sure',
      '1043.jpg sure',
      '1044.jpg doubtful',
      '1045.jpg doubtful',
      '1046.jpg sure',
      '1047.jpg failed',
    ]);
    assert.deepEqual(await chipLabels(page), ['All 7', 'To do 7', 'Sure 4', 'Doubtful 2', 'Failed 1']);
    // The photo the editor was on has the focus.
    assert.equal(await focused(page), '1041.jpg');
    // Every photo opened has its small picture; the one that could not be opened has a placeholder.
    assert.equal(await page.evaluate(() => document.querySelectorAll('.tile img').length), 6);
    assert.equal(await page.locator('.tile.failed .placeholder').count(), 1);
  });

  test('marks doubts, failed checks and a failure, the reasons in their tooltips', async () => {
    const mark = (name, kind) => page.locator('.tile', { has: page.locator('.name', { hasText: name }) }).locator(`.mark.${kind}`);
    assert.equal(await mark('1044.jpg', 'doubt').getAttribute('title'), 'No face found.');
    assert.match(await mark('1045.jpg', 'doubt').getAttribute('title'), /^The head fills \d+ % of the height instead of 60 %\.$/);
    assert.match(await mark('1041.jpg', 'warn').getAttribute('title'), /^Low resolution: The eyes are \d+ px apart.*\nUneven light: /s);
    assert.equal(await mark('1047.jpg', 'failed').getAttribute('title'), 'Could not open this photo: not a JPEG or PNG picture');
    assert.equal(await mark('1043.jpg', 'doubt').count(), 0);
    assert.match(await page.locator('.tile.focused').getAttribute('aria-label'), /^1041\.jpg\. sure\. Low resolution, Uneven light$/);
  });

  test('moves the focus with the arrows, Home, End and the page keys, never after the mouse', async () => {
    const presses = [
      ['ArrowRight', '1042.jpg'],
      ['ArrowDown', '1046.jpg'],
      ['ArrowRight', '1047.jpg'],
      ['ArrowRight', '1047.jpg'],
      ['ArrowUp', '1043.jpg'],
      ['Home', '1041.jpg'],
      ['End', '1047.jpg'],
      ['PageUp', '1041.jpg'],
      ['PageDown', '1047.jpg'],
      ['ArrowLeft', '1046.jpg'],
    ];
    for (const [key, name] of presses) {
      await page.keyboard.press(key);
      assert.equal(await focused(page), name, key);
    }
    await page.locator('.tile', { hasText: '1041.jpg' }).hover();
    assert.equal(await focused(page), '1046.jpg');
    assert.equal(
      await page.getByRole('listbox').getAttribute('aria-activedescendant'),
      await page.locator('.tile.focused').getAttribute('id'),
    );
  });

  test('opens the focused photo with Enter, not the one under the mouse, and G comes back to it', async () => {
    await page.keyboard.press('ArrowLeft');
    await page.locator('.tile', { hasText: '1041.jpg' }).hover();
    await page.keyboard.press('Enter');
    await waitForHeader(page, 'Snipwell 5 / 7 Eve 1045.jpg Settings');
    await page.keyboard.press('Escape');
    await page.getByRole('listbox').waitFor();
    assert.equal(await focused(page), '1045.jpg');
    await page.keyboard.press('ArrowRight');
    // G in the overview opens nothing; Enter does.
    await page.keyboard.press('g');
    assert.equal(await page.getByRole('listbox').count(), 1);
    await page.keyboard.press('Enter');
    await waitForHeader(page, 'Snipwell 6 / 7 Fay 1046.jpg Settings');
    await page.keyboard.press('g');
    await page.getByRole('listbox').waitFor();
    assert.equal(await focused(page), '1046.jpg');
  });

  test('shows the keys with ?', async () => {
    await page.keyboard.press('?');
    const dialog = page.getByRole('dialog', { name: 'Keys' });
    await dialog.waitFor();
    await dialog.getByRole('caption').filter({ hasText: 'In the overview' }).waitFor();
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    // Esc closed the list and nothing else: the overview is still up, its focus where it was.
    assert.equal(await focused(page), '1046.jpg');
  });

  test('narrows the grid with a filter chip and keeps the focus on a photo it shows', async () => {
    await page.getByRole('button', { name: 'Doubtful 2' }).click();
    assert.deepEqual(await tileStates(page), ['1044.jpg doubtful', '1045.jpg doubtful']);
    // 1046.jpg is not doubtful, and no doubtful photo comes after it: the one before it has the focus.
    assert.equal(await focused(page), '1045.jpg');
    // The keys go on to the grid at once.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('role')), 'listbox');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focused(page), '1044.jpg');
    await page.getByRole('button', { name: 'All 7' }).click();
    assert.equal(await tileStates(page).then((tiles) => tiles.length), 7);
  });

  test('lets go of the pictures of the tiles it takes away, and shows them again when they come back', async () => {
    // Removed tiles are out of reach of the page once gone, so an observer keeps them for a look.
    await page.evaluate(() => {
      window.removedPictures = [];
      new MutationObserver((changes) => {
        for (const change of changes)
          for (const node of change.removedNodes) if (node instanceof Element) window.removedPictures.push(...node.querySelectorAll('img'));
      }).observe(document.querySelector('[role=listbox]'), { childList: true, subtree: true });
    });
    await page.getByRole('button', { name: 'Failed 1' }).click();
    assert.deepEqual(await tileStates(page), ['1047.jpg failed']);
    const removed = await page.evaluate(() => window.removedPictures.map((image) => image.getAttribute('src')));
    // Every photo but the failed one has a picture, and the filter hides them all.
    assert.equal(removed.length, 6);
    assert.deepEqual(removed, Array(6).fill(null));
    await page.getByRole('button', { name: 'All 7' }).click();
    await page.waitForFunction(() => [...document.querySelectorAll('.tile img')].filter((image) => image.complete && image.naturalWidth > 0).length === 6);
  });

  test('holds back the sure photos that fail a check until its toggle is off, all held at first', async () => {
    const holds = () => page.evaluate(() => [...document.querySelectorAll('.holds label')].map((label) => label.textContent.replace(/\s+/g, ' ').trim()));
    assert.deepEqual(await holds(), ['Low resolution (4)', 'Uneven light (2)', 'Background not plain (2)']);
    assert.equal(await saveButton(page).innerText(), 'Save all sure photos (0)');
    assert.equal(await saveButton(page).isDisabled(), true);
    await page.getByRole('checkbox', { name: 'Low resolution (4)' }).uncheck();
    assert.equal(await saveButton(page).innerText(), 'Save all sure photos (0)');
    await page.getByRole('checkbox', { name: 'Background not plain (2)' }).uncheck();
    assert.equal(await saveButton(page).innerText(), 'Save all sure photos (2)');
    await page.getByRole('checkbox', { name: 'Uneven light (2)' }).uncheck();
    assert.equal(await saveButton(page).innerText(), 'Save all sure photos (4)');
  });

  test('writes the sure photos, never over a name in the destination, which makes that photo doubtful', async () => {
    await page.getByRole('button', { name: 'Sure 4' }).click();
    await page.keyboard.press('End');
    assert.equal(await focused(page), '1046.jpg');
    await saveButton(page).click();
    await page.getByRole('status').filter({ hasText: 'Saved 3 sure photos. 1 name was taken: that photo is now doubtful.' }).waitFor({ timeout: 30_000 });
    assert.deepEqual((await fs.readdir(session.destination)).sort(), ['1041.jpg', '1042.jpg', '1043.jpg', '1046.jpg']);
    assert.equal(await fs.readFile(path.join(session.destination, '1042.jpg'), 'utf8'), 'made before the batch');
    // The sure filter showed nothing any more: it gave way to All, the focus on the photo that left it.
    assert.equal(await page.getByRole('button', { name: 'All 7' }).getAttribute('aria-pressed'), 'true');
    assert.equal(await focused(page), '1046.jpg');
    assert.deepEqual(await tileStates(page), [
      '1041.jpg saved',
      '1042.jpg doubtful',
      '1043.jpg saved',
      '1044.jpg doubtful',
      '1045.jpg doubtful',
      '1046.jpg saved',
      '1047.jpg failed',
    ]);
    const taken = page.locator('.tile', { has: page.locator('.name', { hasText: '1042.jpg' }) }).locator('.mark.doubt');
    assert.equal(await taken.getAttribute('title'), 'The name 1042.jpg is taken.');
    assert.deepEqual(await chipLabels(page), ['All 7', 'To do 4', 'Doubtful 3', 'Failed 1', 'Saved 3']);
    assert.equal(await saveButton(page).innerText(), 'Save all sure photos (0)');
  });

  test('opens a doubtful photo from the grid, fixed by hand and saved, and counts both kinds of save', async () => {
    await page.getByRole('button', { name: 'Doubtful 3' }).click();
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await waitForHeader(page, 'Snipwell 5 / 7 Eve 1045.jpg Settings');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === '1045');
    await page.locator('header .crop-doubt').waitFor();
    await page.keyboard.press('+');
    await page.locator('header .crop-doubt').waitFor({ state: 'detached' });
    await page.keyboard.press('Enter');
    await waitForHeader(page, 'Snipwell 6 / 7 Fay 1046.jpg saved as 1046.jpg Settings');
    assert.ok((await fs.readdir(session.destination)).includes('1045.jpg'));
    await page.keyboard.press('g');
    // The doubtful filter shows two photos now; the focus leaves the photo the editor was on, which
    // it does not show, for the nearest one it does.
    assert.deepEqual(await tileStates(page), ['1042.jpg doubtful', '1044.jpg doubtful']);
    assert.equal(await focused(page), '1044.jpg');
    await page.getByRole('button', { name: 'All 7' }).click();
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await page.keyboard.press('s');
    await page.locator('.summary').waitFor();
    assert.equal(await page.locator('.summary .breakdown').innerText(), '1 saved by hand · 3 saved as sure · 1 skipped · 2 left');
  });
});

describe('a failed write during "Save all sure photos"', () => {
  let session;
  let page;

  before(async () => {
    session = await openOnPhotos({ 'Ann 1041.jpg': portrait(14), 'Cy 1043.jpg': portrait(12) }, {}, { models: true });
    page = session.page;
  });
  after(async () => session?.close());

  test('stops the run and says which file and why, the photos left to do', async () => {
    await page.getByRole('button', { name: 'Overview' }).click();
    await allPrepared(page);
    for (const box of await page.getByRole('checkbox').all()) await box.uncheck();
    session.host.failOperations.add('writeFile');
    await saveButton(page).click();
    await page.getByRole('status').filter({ hasText: 'Could not save 1041.jpg: refused by test host. Saved 0 sure photos before it; the rest are still to do.' }).waitFor({ timeout: 30_000 });
    assert.deepEqual(await fs.readdir(session.destination), []);
    assert.deepEqual(await tileStates(page), ['1041.jpg sure', '1043.jpg sure']);
    assert.equal(await saveButton(page).isDisabled(), false);
  });
});

describe('Cancel during "Save all sure photos"', () => {
  let session;
  let page;

  before(async () => {
    session = await openOnPhotos({ 'Ann 1041.jpg': portrait(14), 'Cy 1043.jpg': portrait(12), 'Fay 1046.jpg': portrait(16) }, {}, { models: true });
    page = session.page;
  });
  after(async () => session?.close());

  test('stops after the file being written, which stays written, the rest still to do', async () => {
    await page.getByRole('button', { name: 'Overview' }).click();
    await allPrepared(page);
    for (const box of await page.getByRole('checkbox').all()) await box.uncheck();
    const release = session.host.hold('writeFile');
    await saveButton(page).click();
    const line = page.locator('.save-all-line');
    await line.filter({ hasText: 'Saving 1 of 3: 1041.jpg' }).waitFor({ timeout: 30_000 });
    await line.getByRole('button', { name: 'Cancel' }).click();
    await line.filter({ hasText: 'Stopping after 1041.jpg…' }).waitFor();
    release();
    await line.filter({ hasText: 'Cancelled after 1 sure photo; the rest are still to do.' }).waitFor({ timeout: 30_000 });
    assert.deepEqual(await fs.readdir(session.destination), ['1041.jpg']);
    assert.deepEqual(await tileStates(page), ['1041.jpg saved', '1043.jpg sure', '1046.jpg sure']);
    assert.equal(await saveButton(page).innerText(), 'Save all sure photos (2)');
  });
});
