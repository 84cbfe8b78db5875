// Start-up: the face models, and the failures that must still leave a way on.

import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { openTool, makeFolder, writeSettingsFile, heldDialog, headerText, waitForHeader } from './browser.mjs';

const sessions = [];
const folders = [];
after(async () => {
  for (const session of sessions) await session.close();
  for (const dir of folders) await fs.rm(dir, { recursive: true, force: true });
});

async function start(options) {
  const configDir = await makeFolder();
  folders.push(configDir);
  await writeSettingsFile(configDir, { destinationDir: configDir });
  const session = await openTool({ configDir, ...options });
  sessions.push(session);
  return session;
}

describe('face models', () => {
  test('without them the warning chip appears once start-up is over', async () => {
    const dialog = heldDialog();
    const { page, errors } = await start({ failModels: true, pickFolder: dialog.pick });
    // The photo prompt opens while start-up still shows its loading line.
    await page.waitForFunction(() => document.body.innerText.includes('Loading face detector…'));
    await page.waitForTimeout(300);
    assert.equal(await headerText(page), 'Snipwell');
    dialog.answer(null);
    await waitForHeader(page, 'Snipwell face detection off Settings');
    assert.ok(errors.some((line) => line.startsWith('face detector unavailable')));
    assert.ok(errors.some((line) => line.startsWith('segmenter unavailable')));
  });

  test('with them there is no warning chip', async () => {
    const { page, errors } = await start({ failModels: false, pickFolder: async () => null });
    await page.getByText('Pick a folder of photos to get started.', { exact: true }).waitFor({ timeout: 60_000 });
    assert.equal(await headerText(page), 'Snipwell Settings', errors.join('\n'));
  });
});

describe('failures that leave the idle screen', () => {
  test('an unreadable folder says why and the next choice still works', async () => {
    const photos = await makeFolder({ 'x.jpg': '' });
    folders.push(photos);
    const answers = ['/no/such/folder', photos];
    const { page } = await start({ pickFolder: async () => answers.shift() ?? null });
    // The system's reason in plain words, without the library's prefix and the path.
    await page.getByText('Could not read that folder: it does not exist', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Choose folder…' }).click();
    await waitForHeader(page, 'Snipwell 1 / 1 x.jpg face detection off Settings');
  });

  test('an unusable settings file says so and still offers photos', async () => {
    const photos = await makeFolder({ 'x.jpg': '' });
    folders.push(photos);
    const { page, host } = await start({ failOperations: ['storeOpen'], pickFolder: async () => photos });
    await page.getByText('Could not read the settings: refused by test host', { exact: true }).waitFor();
    assert.deepEqual(host.pickFolderTitles, []);
    await page.getByRole('button', { name: 'Choose folder…' }).click();
    await waitForHeader(page, 'Snipwell 1 / 1 x.jpg face detection off Settings');
  });
});
