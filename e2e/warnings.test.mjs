// The failed checks as chips while cropping, on real portraits with the real models: a chip per
// failed check with its advice, the advice following the crop, and the summary listing the photos
// saved with a failed check by the chips' labels.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openOnPhotos, waitForHeader } from './browser.mjs';
import { portrait } from './analysisPhotos.mjs';

describe('failed checks while cropping', () => {
  let session;
  let page;

  before(async () => {
    // c02 stands before shelves, c14 before a plain wall; the grey picture has no face to check.
    session = await openOnPhotos({ '1 Busy 1001.jpg': portrait(2), '2 Plain 1002.jpg': portrait(14), '3 Blank 1003.png': [600, 800] }, {}, { models: true });
    page = session.page;
  });
  after(() => session?.close());

  const chips = () => page.locator('header .photo-warning').allInnerTexts();
  const advice = (label) => page.locator('header .photo-warning', { hasText: label }).getAttribute('title');
  const cropFigure = async () => /The crop is (\d+) × (\d+) px/.exec(await advice('Low resolution')).slice(1).map(Number);
  const photoIs = (position, name) => waitForHeader(page, `Snipwell ${position} / 3 ${name} Settings`);
  const nameIs = (name) => page.waitForFunction((expected) => document.querySelector('footer input')?.value === expected, name, { timeout: 60_000 });

  test('shows a chip for each failed check, with what was measured and what to do as its advice', async () => {
    await photoIs(1, '1 Busy 1001.jpg');
    await nameIs('1001');
    const shown = await chips();
    assert.ok(shown.includes('Background not plain'), `chips ${shown}`);
    assert.equal(shown[0], 'Low resolution');
    assert.match(await advice('Low resolution'), /^The eyes are \d\d px apart; ID rules ask for 90\. Use a larger photo\. The crop is \d+ × \d+ px for an output of 600 × 800, so it will be enlarged and look soft\.$/);
    assert.match(await advice('Background not plain'), /^The background's mean gradient is \d+; above 80 it is busy\./);
  });

  test('the advice follows the crop as it shrinks and grows', async () => {
    const [width, height] = await cropFigure();
    await page.keyboard.press('+');
    await page.waitForFunction((before) => !document.querySelector('header .photo-warning')?.title.includes(before), `${width} × ${height} px`);
    const [smaller] = await cropFigure();
    assert.ok(smaller < width, `${smaller} after ${width}`);
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    await page.waitForFunction((limit) => Number(/The crop is (\d+)/.exec(document.querySelector('header .photo-warning')?.title ?? '')?.[1]) > limit, width);
    // The verdict is the eyes': the chip stays at any crop.
    assert.equal((await chips())[0], 'Low resolution');
  });

  test('a plain backdrop has no background chip, and a photo without a face no chip at all', async () => {
    const busy = await chips();
    await page.keyboard.press('Enter');
    await photoIs(2, '2 Plain 1002.jpg');
    await nameIs('1002');
    const plain = await chips();
    assert.ok(plain.length > 0 && !plain.includes('Background not plain'), `chips ${plain}`);
    await page.keyboard.press('Enter');
    await photoIs(3, '3 Blank 1003.png');
    await nameIs('1003');
    assert.deepEqual(await chips(), []);
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    assert.equal(await page.locator('.warned-list h3').innerText(), 'Saved with a warning (2)');
    assert.deepEqual(await page.locator('.warned-list ul > li').allInnerTexts(), [`1001.jpg ${busy.join(', ')}`, `1002.jpg ${plain.join(', ')}`]);
  });
});

describe('the doubt chip while cropping', () => {
  let session;
  let page;

  before(async () => {
    // Without the face models no face is found, so every proposal is in doubt.
    session = await openOnPhotos({ 'Large 1001.png': [1200, 1600] });
    page = session.page;
  });
  after(() => session?.close());

  const doubtChip = () => page.locator('header .crop-doubt');

  test('says "Check the crop" for the proposal, with its reasons for the keyboard and screen readers, until the crop is changed', async () => {
    await page.locator('footer input').waitFor();
    assert.equal(await doubtChip().innerText(), 'Check the crop');
    assert.equal(await doubtChip().getAttribute('title'), 'No face found.');
    const reasons = page.locator(`#${await doubtChip().getAttribute('aria-describedby')}`);
    assert.equal(await reasons.textContent(), 'No face found.');
    await page.waitForFunction(() => [...document.querySelectorAll('[aria-live]')].some((region) => region.textContent === 'Check the crop: No face found.'));
    // Reached by the keyboard, the chip shows its reasons.
    await doubtChip().focus();
    assert.ok((await reasons.boundingBox()).width > 20, 'the reasons are shown beside the focused chip');
    await doubtChip().blur();

    // The default crop fills the photo, so the change is a smaller crop.
    await page.keyboard.press('+');
    await doubtChip().waitFor({ state: 'detached' });
    await page.keyboard.press('r');
    await doubtChip().waitFor();
  });
});
