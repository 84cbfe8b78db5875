// The output rendered ahead while a photo is looked at answers its save, in the real app: the
// host says in each render's reply whether the render kept from before answered it.

import assert from 'node:assert/strict';
import { copyFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWorkspace, batchFolders, pressKeys, waitForName, waitUntil, writeAppSettings } from './appHarness.mjs';
import { graceSource } from '../../e2e/analysisPhotos.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

// Notes every render the page asks for: whether it was ahead, and the host's word on its reply.
const noteRenders = `
  window.renders = [];
  const send = window.fetch.bind(window);
  window.fetch = async (url, options) => {
    const reply = await send(url, options);
    if (String(url).endsWith('/ipc/renderOutput')) {
      const ahead = JSON.parse(options.body).ahead === true;
      window.renders.push({ ahead, before: reply.headers.get('X-Rendered-Before'), status: reply.status });
    }
    return reply;
  };
  return true;`;

describe('the output rendered ahead, in the real app', () => {
  const space = appWorkspace();

  it('answers the save of the crop looked at from the render made ahead, and renders a changed crop anew', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    await copyFile(graceSource, join(photos, 'Ann 3001.jpg'));
    await copyFile(graceSource, join(photos, 'Bea 3002.jpg'));
    await writeAppSettings(folder.path, { destinationDir: destination });
    const { driver } = await space.start();
    await driver.waitFor('return document.body.innerText.includes("Snipwell")', { what: 'the page' });
    await driver.execute(noteRenders);
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await waitForName(driver, '3001');
    await driver.waitFor('return window.renders.some((render) => render.ahead && render.status === 200)', {
      what: 'the render ahead of the first photo',
    });
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await waitForName(driver, '3002');
    const [, firstSave] = await driver.execute('return window.renders');
    assert.deepEqual(firstSave, { ahead: false, before: 'yes', status: 200 });

    // Zoomed and saved at once, before a render ahead of the new crop: the save renders it.
    await driver.waitFor('return window.renders.filter((render) => render.ahead).length === 2', { what: 'the second render ahead' });
    await pressKeys(xvfb.display, 'Snipwell', 'plus', 'Return');
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });
    const lastSave = (await driver.execute('return window.renders')).filter((render) => !render.ahead).at(-1);
    assert.deepEqual(lastSave, { ahead: false, before: 'no', status: 200 });
    await waitUntil(async () => (await readdir(destination)).length === 2, { what: 'both outputs' });
  });
});
