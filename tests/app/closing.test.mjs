// Closing the real app right after a key that starts a save: the save is finished first.

import assert from 'node:assert/strict';
import { copyFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWorkspace, batchFolders, imageInfo, pressKeys, requestClose, waitForName, waitUntil, writeAppSettings } from './appHarness.mjs';
import { graceSource } from '../../e2e/analysisPhotos.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

describe('a close right after Enter, in the real app', () => {
  const space = appWorkspace();

  it('writes the photo whose save Enter started before the app ends, and exits with 0', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    await copyFile(graceSource, join(photos, 'Grace Hopper 2001.jpg'));
    // A large output takes long to render and write, so the close surely comes while it is under way.
    await writeAppSettings(folder.path, { destinationDir: destination, outputWidth: 6000, outputHeight: 8000 });
    const { app, driver } = await space.start();
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await waitForName(driver, '2001');

    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await requestClose(xvfb.display, 'Snipwell');
    const { code } = await waitUntil(() => app.exited, { what: 'the app to exit', timeout: 30000 });
    assert.equal(code, 0);
    assert.deepEqual(await readdir(destination), ['2001.jpg']);
    assert.equal(await imageInfo(join(destination, '2001.jpg')), '6000 8000 JPEG');
  });
});
