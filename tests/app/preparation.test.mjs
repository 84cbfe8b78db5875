// The whole batch prepared in the background, in the real app: the header counts the photos
// prepared until all are, a file that is not a picture ends failed with its reason instead of
// dropping out, the photo on screen saves with Enter while the background is at work, and none of
// the app's own threads runs real-time meanwhile.

import assert from 'node:assert/strict';
import { copyFile, readFile, readdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { appWorkspace, batchFolders, closeApp, pressKeys, waitForName, writeAppSettings } from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const portraits = join(import.meta.dirname, '../fixtures/portraits');

/** The app's threads on a real-time scheduling policy (SCHED_FIFO 1, SCHED_RR 2), as "name (tid)". */
async function realTimeThreads(pid) {
  const found = [];
  for (const tid of await readdir(`/proc/${pid}/task`)) {
    const stat = await readFile(`/proc/${pid}/task/${tid}/stat`, 'utf8').catch(() => null);
    if (stat === null) continue;
    // The fields after the command name, which may hold spaces and brackets; the policy is the 41st.
    const policy = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[38]);
    if (policy === 1 || policy === 2) found.push(`${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))} (${tid})`);
  }
  return found;
}

/**
 * Notes every text the header's progress line shows, and whether it showed at each Enter: a
 * count that runs quickly could otherwise come and go between two polls.
 */
const watchProgress = `
  window.progressSeen = [];
  window.progressAtEnter = [];
  const line = () => document.querySelector('header .preparing')?.textContent ?? null;
  new MutationObserver(() => {
    const text = line();
    if (text !== null && window.progressSeen.at(-1) !== text) window.progressSeen.push(text);
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  addEventListener('keydown', (event) => {
    if (event.key === 'Enter') window.progressAtEnter.push(line());
  }, true);
  return true;`;

describe('the batch prepared in the background, in the real app', () => {
  const space = appWorkspace();

  it('counts "Preparing … of 12" in the header until every photo is prepared or failed, and saves the photo on screen meanwhile', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    for (let i = 1; i <= 12; i += 1) {
      const name = `${String(i).padStart(2, '0')} Person ${1000 + i}.jpg`;
      // The eighth is no picture at all, where the background, not the photo on screen, meets it.
      if (i === 8) await writeFile(join(photos, name), 'these are not the pixels you are looking for\n');
      else await copyFile(join(portraits, `c${String(i).padStart(2, '0')}.jpg`), join(photos, name));
    }
    await writeAppSettings(folder.path, { destinationDir: destination });

    const { driver, app } = await space.start();
    await driver.waitFor('return document.readyState === "complete"', { what: 'the page' });
    await driver.execute(watchProgress);
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await waitForName(driver, '1001');

    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await waitForName(driver, '1002');
    assert.deepEqual(await readdir(destination), ['1001.jpg']);
    // A real-time thread that spins for a lock keeps the lock's holder off its core for most of a
    // second; by now the engine has made its threads in the app, the IPC ones among them.
    assert.deepEqual(await realTimeThreads(app.process.pid), [], 'threads on a real-time policy');

    await driver.waitFor('return document.querySelector("header .preparing") === null && window.progressSeen.length > 0', {
      what: 'the progress line to go',
      timeout: 60000,
    });
    const seen = await driver.execute('return window.progressSeen');
    assert.ok(seen.every((text) => /^Preparing ([1-9]|1[0-2]) of 12$/.test(text)), `the line said ${JSON.stringify(seen)}`);
    const counts = seen.map((text) => Number(/(\d+) of/.exec(text)[1]));
    assert.deepEqual(counts, [...counts].sort((a, b) => a - b), 'the count only goes up');
    const [atEnter] = await driver.execute('return window.progressAtEnter');
    assert.match(atEnter ?? '', /^Preparing \d+ of 12$/, 'Enter was pressed while the background was at work');

    // What the background did, photo by photo: all but the two the foreground had in hand first.
    const outcomes = await driver.execute(
      "return performance.getEntriesByName('snipwell:background-prepared').map((m) => [m.detail.index, m.detail.outcome, m.detail.reason ?? null])",
    );
    const byIndex = new Map(outcomes.map(([index, outcome, reason]) => [index, { outcome, reason }]));
    assert.equal(outcomes.length, byIndex.size, 'each photo is prepared once');
    assert.deepEqual(byIndex.get(7), { outcome: 'failed', reason: 'Could not open this photo: not a JPEG or PNG picture' });
    // The third may have become the look-ahead before the background reached it.
    for (const index of [3, 4, 5, 6, 8, 9, 10, 11]) assert.equal(byIndex.get(index)?.outcome, 'prepared', `photo ${index + 1}`);
    assert.ok(!byIndex.has(0) && !byIndex.has(1), "the photo on screen and its look-ahead are the foreground's");

    // The header's position and the name field are the photo on screen's, as ever.
    assert.match(await driver.execute('return document.querySelector("header .progress").textContent'), /^2 \/ 12$/);
    const { code } = await closeApp(xvfb.display, app);
    assert.equal(code, 0);
  });
});
