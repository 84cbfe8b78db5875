// The checks that warn while cropping: the low-resolution chip follows the crop as it shrinks and
// grows, and the summary lists the photos saved with a warning.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openOnPhotos, waitForHeader } from './browser.mjs';

describe('warnings while cropping', () => {
  let session;
  let page;

  before(async () => {
    session = await openOnPhotos({ 'Large 1001.png': [1200, 1600], 'Small 1002.png': [300, 400] });
    page = session.page;
  });
  after(() => session?.close());

  const chips = () => page.locator('header .photo-warning').allInnerTexts();

  test('says "Low resolution" once the crop is smaller than the output, and no more when it grows back', async () => {
    await waitForHeader(page, 'Snipwell 1 / 2 Large 1001.png face detection off Settings');
    await page.locator('footer input').waitFor();
    assert.deepEqual(await chips(), []);
    let presses = 0;
    while ((await chips()).length === 0 && presses < 40) {
      await page.keyboard.press('+');
      presses += 1;
    }
    const [chip] = await chips();
    assert.match(chip, /^Low resolution: \d+ × (7\d\d) px → 600 × 800$/);
    assert.match(await page.locator('header .photo-warning').getAttribute('title'), /enlarged/);
    await page.keyboard.press('-');
    await page.waitForFunction(() => !document.querySelector('header .photo-warning'));
    await page.keyboard.press('+');
    await page.locator('header .photo-warning').waitFor();
    await page.keyboard.press('Enter');
    await waitForHeader(page, 'Snipwell 2 / 2 Small 1002.png face detection off Settings');
  });

  test('the summary lists the photos saved with a warning, and only those', async () => {
    await page.locator('footer input').waitFor();
    assert.deepEqual(await chips(), ['Low resolution: 300 × 400 px → 600 × 800']);
    await page.keyboard.press('s');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    assert.equal(await page.locator('.warned-list h3').innerText(), 'Saved with a warning (1)');
    assert.deepEqual(await page.locator('.warned-list ul > li').allInnerTexts(), ['1001.jpg Low resolution']);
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
