// The first run: no destination folder on file, the settings screen that must be filled in,
// then the photo folder prompt, and later starts that skip the first run.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { openTool, makeFolder, heldDialog, headerText } from './browser.mjs';
import { screenshotPath } from '../tests/screenshots.mjs';

describe('first run', () => {
  let session;
  let destination;
  let configDir;
  const folderDialog = heldDialog();

  before(async () => {
    destination = await makeFolder();
    configDir = path.join(await makeFolder(), 'config');
    session = await openTool({ configDir, pickFolder: async (title) => (title.startsWith('Choose the destination') ? destination : folderDialog.pick()) });
  });
  after(async () => {
    await session?.close();
    await fs.rm(destination, { recursive: true, force: true });
    await fs.rm(path.dirname(configDir), { recursive: true, force: true });
  });

  test('shows the settings screen with no way out but a valid save', async () => {
    const { page } = session;
    await page.getByRole('heading', { name: 'Settings' }).waitFor();
    assert.equal(await page.locator('.page .path').innerText(), 'not set yet');
    assert.equal(await page.getByRole('button', { name: 'Cancel' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Save settings' }).isDisabled(), true);
    // The header under the screen has no Settings button in this state.
    assert.equal(await page.locator('header button').count(), 0);
    await page.screenshot({ path: screenshotPath('snipwell-first-run') });
  });

  test('keeps Save settings off until the sizes are at least 100', async () => {
    const { page } = session;
    await page.getByRole('button', { name: 'Browse…' }).click();
    await page.locator('.page .path', { hasText: destination }).waitFor();
    const save = page.getByRole('button', { name: 'Save settings' });
    const width = page.getByLabel('Width');
    for (const [typed, enabled] of [['99', false], ['', false], ['100', true], ['100.5', true]]) {
      await width.fill(typed);
      assert.equal(await save.isEnabled(), enabled, `width ${JSON.stringify(typed)}`);
    }
    // The file-size limits: the smallest above the largest keeps the save off until it is cleared.
    await page.getByLabel('Smallest file size, KB').fill('400');
    await page.getByLabel('Largest file size, KB').fill('300');
    await page.getByText('File size: the smallest is larger than the largest').waitFor();
    assert.equal(await save.isEnabled(), false);
    await page.getByLabel('Smallest file size, KB').fill('');
    assert.equal(await save.isEnabled(), true);
    await page.getByLabel('Keep first word').check();
    const slider = page.getByLabel(/JPEG quality/);
    await slider.focus();
    await page.keyboard.press('Home');
    await page.getByText('JPEG quality 50', { exact: true }).waitFor();
    await page.keyboard.press('ArrowLeft');
    assert.equal(await slider.inputValue(), '50');
  });

  test('saves the file, then asks for photos with the settings still in view', async () => {
    const { page, host } = session;
    await page.getByRole('button', { name: 'Save settings' }).click();
    await waitUntil(() => host.pickFolderTitles.includes('Choose the folder with the photos to crop'));
    // The destination chooser was used, so the folder it gave is kept for the next one.
    assert.equal(
      await fs.readFile(path.join(configDir, 'settings.json'), 'utf8'),
      `{\n  "recentFolders": {\n    "destination": ${JSON.stringify(destination)},\n    "photos": [],\n    "roster": null\n  },\n` +
        `  "settings": {\n    "destinationDir": ${JSON.stringify(destination)},\n    "jpegQuality": 50,\n` +
        `    "maxFileKB": 300,\n    "outputHeight": 800,\n    "outputWidth": 100.5,\n    "renameRule": "first-word"\n  }\n}`,
    );
    assert.equal(await page.getByRole('heading', { name: 'Settings' }).isVisible(), true);
  });

  test('a cancelled prompt leads to the idle screen', async () => {
    const { page } = session;
    folderDialog.answer(null);
    await page.getByText('Pick a folder of photos to get started.', { exact: true }).waitFor();
    assert.equal(await page.getByRole('heading', { name: 'Settings' }).count(), 0);
    assert.equal(await headerText(page), 'Snipwell face detection off Settings');
    await page.screenshot({ path: screenshotPath('snipwell-idle') });
  });

  test('a later start goes straight to the photo prompt', async () => {
    await session.close();
    session = await openTool({ configDir, pickFolder: async () => null });
    await session.page.getByText('Pick a folder of photos to get started.', { exact: true }).waitFor();
    assert.deepEqual(session.host.pickFolderTitles, ['Choose the folder with the photos to crop']);
  });
});

async function waitUntil(check, timeout = 10_000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
