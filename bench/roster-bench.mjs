// Prints how long the settings screen takes to read and index a large roster in the real app
// under Xvfb: from the click on Settings to the roster's summary line, against the same screen
// with a one-row roster in the same run.
//
//   node bench/roster-bench.mjs [runs] [rows]     (after scripts/setup.sh --tests)

import { stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { startXvfb, temporaryFolder, withDrivenApp } from '../tests/app/appHarness.mjs';
import { cancelFolderChooser } from '../tests/app/folderChooser.mjs';

const runs = Number(process.argv[2] ?? 9);
const rowCount = Number(process.argv[3] ?? 50000);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Clicks Settings and resolves with the milliseconds until the roster's summary line is drawn.
const openSettings = `
  const started = performance.now();
  document.querySelector('header button').click();
  return new Promise((done) => {
    const drawn = () => requestAnimationFrame(() => done(performance.now() - started));
    if (document.querySelector('.roster-summary')) return drawn();
    const watch = new MutationObserver(() => {
      if (document.querySelector('.roster-summary')) { watch.disconnect(); drawn(); }
    });
    watch.observe(document.body, { childList: true, subtree: true });
  });`;
const closeSettings = `
  [...document.querySelectorAll('.page button')].find((button) => button.textContent === 'Cancel').click();
  return true;`;

// The host's part alone: the file's bytes through the bridge, as the page reads them.
const readThroughHost = `
  const started = performance.now();
  return fetch('/ipc/readFile', { method: 'POST', body: JSON.stringify({ path: arguments[0] }) })
    .then((response) => response.arrayBuffer())
    .then(() => performance.now() - started);`;

async function rosterFile(folder, rows) {
  const lines = ['Student number,Class,Full name'];
  for (let number = 1; number <= rows; number++) lines.push(`${100000 + number},${number % 9}B,"Student ${number}, of the class"`);
  const path = join(folder, `roster-${rows}.csv`);
  await writeFile(path, `${lines.join('\r\n')}\r\n`);
  return path;
}

async function timeOpening(xvfb, folder, roster) {
  const settings = { destinationDir: folder, rosterFile: roster, rosterMatchColumn: 'Student number', rosterNameColumn: 'Full name' };
  return withDrivenApp({ display: xvfb.display, folder, settings }, async (_app, driver) => {
    await cancelFolderChooser(xvfb.display, 'Choose the folder with the photos to crop');
    await driver.waitFor('return document.querySelector("header button")?.textContent === "Settings"', { timeout: 60000 });
    const times = [];
    const reads = [];
    for (let run = 0; run < runs; run++) {
      times.push(await driver.execute(openSettings));
      await driver.execute(closeSettings);
      await driver.waitFor('return !document.querySelector(".page")');
      reads.push(await driver.execute(readThroughHost, roster));
    }
    return { times, reads };
  });
}

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-bench-');
try {
  const large = await rosterFile(folder.path, rowCount);
  const small = await rosterFile(folder.path, 1);
  const { times: largeTimes, reads } = await timeOpening(xvfb, folder.path, large);
  const { times: smallTimes } = await timeOpening(xvfb, folder.path, small);
  const size = (await stat(large)).size;
  console.log(`roster: ${rowCount.toLocaleString('en-US')} rows, ${(size / 2 ** 20).toFixed(2)} MiB`);
  console.log(`Settings → roster summary drawn, ${rowCount} rows: median ${median(largeTimes).toFixed(0)} ms of ${runs} (${largeTimes.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`Settings → roster summary drawn, 1 row: median ${median(smallTimes).toFixed(0)} ms (${smallTimes.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`of which reading its bytes through the host: median ${median(reads).toFixed(0)} ms (${reads.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`the large roster's own cost: ${(median(largeTimes) - median(smallTimes)).toFixed(0)} ms (goal: the whole under 200 ms)`);
} finally {
  await folder.remove();
  await xvfb.stop();
}
