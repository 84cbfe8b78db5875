// Every screen checked with axe-core for controls without a name, a valid role or a label, and
// walked with Tab: each control on it must be reached. The screens come one after the other, as a
// first run goes: settings with a roster, cropping, the question, the keys list, About, the
// overview, the summary, the idle screen with its recent folders.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { promisify } from 'node:util';
import { makeFolder, openTool } from './browser.mjs';
import { portrait } from './analysisPhotos.mjs';

const axeSource = await fs.readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

/** The axe rules about names, roles and labels that fail on the page's open screen. */
async function nameRoleLabelViolations(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((violation) => ({
      id: violation.id,
      nodes: violation.nodes.map((node) => node.html.slice(0, 120)),
    }));
  });
  return violations.filter((violation) => /name|role|label/.test(violation.id));
}

/**
 * Presses Tab round the open screen (the modal dialog when one is up) and gives the controls it
 * should reach that it did not. A radio group is one stop, at its checked radio.
 */
async function controlsMissedByTab(page) {
  const count = await page.evaluate(() => {
    const root = document.querySelector('[role="dialog"][aria-modal="true"]') ?? document;
    const selector = 'button, input, select, textarea, summary, a[href], [tabindex]:not([tabindex="-1"])';
    const controls = [...root.querySelectorAll(selector)].filter(
      (element) =>
        !element.disabled &&
        !element.closest('[inert]') &&
        element.getClientRects().length > 0 &&
        !(element.type === 'radio' && !element.checked),
    );
    controls.forEach((element, index) => (element.dataset.walk = String(index)));
    return controls.length;
  });
  const reached = new Set();
  for (let press = 0; press < count + 4; press++) {
    await page.keyboard.press('Tab');
    const index = await page.evaluate(() => document.activeElement?.dataset.walk ?? null);
    if (index !== null) reached.add(Number(index));
  }
  const missed = await page.evaluate((seen) => {
    const all = [...document.querySelectorAll('[data-walk]')];
    const names = all.filter((element) => !seen.includes(Number(element.dataset.walk))).map((element) => element.outerHTML.slice(0, 100));
    all.forEach((element) => delete element.dataset.walk);
    return names;
  }, [...reached]);
  assert.ok(count > 0, 'no control on the screen');
  return missed;
}

describe('names, roles, labels and the Tab walk on every screen', () => {
  let session;
  let page;
  const folders = {};

  before(async () => {
    folders.photos = await makeFolder();
    folders.destination = await makeFolder({ 'Ada Lovelace.jpg': 'made before' });
    folders.rosters = await makeFolder({ 'class.csv': 'id,name\na,Ada Lovelace\nz,Zoe Brun\n' });
    // A portrait whose checks fail, so the cropping screen has its chips, and a grey picture.
    await fs.copyFile(portrait(1), path.join(folders.photos, 'a.jpg'));
    await promisify(execFile)('convert', ['-size', '300x400', 'xc:#808080', path.join(folders.photos, 'b.jpg')]);
    const answers = [folders.destination, folders.photos];
    session = await openTool({ failModels: false, pickFolder: async () => answers.shift() ?? null });
    session.host.pickFile = async () => path.join(folders.rosters, 'class.csv');
    page = session.page;
  });
  after(async () => {
    await session?.close();
    for (const dir of Object.values(folders)) await fs.rm(dir, { recursive: true, force: true });
  });

  async function check(screen) {
    assert.deepEqual(await nameRoleLabelViolations(page), [], `axe on ${screen}`);
    assert.deepEqual(await controlsMissedByTab(page), [], `Tab on ${screen}`);
  }

  test('the first run\'s settings, with a roster chosen', async () => {
    await page.getByRole('button', { name: 'Choose roster…' }).click();
    await page.getByText('2 names in the roster.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Browse…' }).click();
    await page.locator('.page .path', { hasText: folders.destination }).waitFor();
    assert.equal(await page.getByRole('group', { name: 'File naming' }).count(), 1);
    assert.equal(await page.getByRole('status', { name: 'Destination folder' }).innerText(), folders.destination);
    await check('the settings');
    await page.getByRole('button', { name: 'Save settings' }).click();
  });

  test('cropping, with warning chips', async () => {
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'Ada Lovelace', null, { timeout: 60_000 });
    await page.locator('header .photo-warning').first().waitFor();
    assert.match(await page.getByRole('img').getAttribute('aria-label'), /^Crop of a\.jpg: \d+ × \d+ px$/);
    const chips = page.locator('header .photo-warning');
    assert.ok((await chips.count()) >= 2, 'the portrait fails more than one check');
    const described = [];
    for (const chip of await chips.all()) {
      const id = await chip.getAttribute('aria-describedby');
      described.push(id);
      assert.equal(await page.locator(`#${id}`).textContent(), await chip.getAttribute('title'));
    }
    assert.equal(new Set(described).size, described.length, 'each chip has a description of its own');
    await page.waitForFunction(() => [...document.querySelectorAll('[aria-live]')].some((region) => region.textContent.startsWith('Warning: Low resolution; ')));
    await page.waitForFunction(() => [...document.querySelectorAll('[aria-live]')].some((region) => region.textContent.startsWith('Photo 1 of 2, a.jpg.')));
    await check('the cropping screen');
  });

  test('the overwrite question', async () => {
    await page.locator('footer input').focus();
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'File exists' }).waitFor();
    await check('the question');
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'File exists' }).waitFor({ state: 'detached' });
  });

  test('the keys list and About', async () => {
    await page.keyboard.press('F1');
    await page.getByRole('dialog', { name: 'Keys' }).waitFor();
    await check('the keys list');
    await page.getByRole('button', { name: 'About Snipwell…' }).click();
    await page.getByRole('dialog', { name: 'About Snipwell' }).waitFor();
    await check('About');
    await page.keyboard.press('Escape');
  });

  test('the overview, with its marks, filters and holds', async () => {
    await page.getByRole('button', { name: 'Overview' }).click();
    const grid = page.getByRole('listbox', { name: 'Photos of the batch' });
    await grid.waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.tile.to-do').length === 0 && document.querySelectorAll('.tile').length === 2);
    assert.equal(await grid.getAttribute('aria-activedescendant'), 'overview-photo-0');
    assert.match(await page.locator('#overview-photo-0').getAttribute('aria-label'), /^Ada Lovelace\.jpg\. sure\. Low resolution/);
    assert.equal(await page.locator('#overview-photo-1').getAttribute('aria-label'), 'b.jpg. doubtful. No face found.');
    await check('the overview');
    await grid.focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'Ada Lovelace');
  });

  test('the summary, with its lists open', async () => {
    await page.locator('footer input').focus();
    await page.keyboard.press('Enter');
    await page.getByRole('dialog', { name: 'File exists' }).waitFor();
    await page.keyboard.press('o');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'b');
    await page.locator('header button').first().focus();
    await page.keyboard.press('s');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    await page.locator('.roster-missing summary').click();
    await check('the summary');
  });

  test('the idle screen with its recent folders', async () => {
    await page.getByRole('button', { name: 'Open another folder…' }).click();
    await page.getByRole('region', { name: 'Recent folders' }).waitFor();
    await check('the idle screen');
  });

  test('the checks themselves find a nameless button and a control Tab skips', async () => {
    await page.evaluate(() => {
      const probe = document.createElement('div');
      probe.id = 'probe';
      probe.innerHTML = '<button type="button"></button><button type="button" tabindex="-1">Skipped by Tab</button><span tabindex="0" role="nonsense">x</span>';
      document.querySelector('main').append(probe);
    });
    const found = (await nameRoleLabelViolations(page)).map((violation) => violation.id).sort();
    assert.deepEqual(found, ['aria-roles', 'button-name']);
    const missed = await controlsMissedByTab(page);
    assert.equal(missed.length, 1);
    assert.match(missed[0], /Skipped by Tab/);
    await page.evaluate(() => document.getElementById('probe').remove());
  });
});
