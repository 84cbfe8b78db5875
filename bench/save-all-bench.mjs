// Prints how fast "Save all sure photos" writes a prepared batch in the real app (the automation
// build, under Xvfb): the portraits scaled to the given size and repeated under distinct names,
// every photo prepared in the background first, every hold let through, then the time from the
// click to the progress line's "Saved …", in the page. A fresh app and destination each run;
// the median of the runs.
//
//   node bench/save-all-bench.mjs [photos (300)] [runs (3)] [megapixels (2)]

import { execFile } from 'node:child_process';
import { link, mkdir, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { pressKeys, startXvfb, temporaryFolder, withDrivenApp } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';

const count = Number(process.argv[2] ?? 300);
const runs = Number(process.argv[3] ?? 3);
const megapixels = Number(process.argv[4] ?? 2);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const portraits = join(import.meta.dirname, '..', 'tests', 'fixtures', 'portraits');

// Runs in the page: notes when the progress line first says how the run ended.
const watchEnd = `
  window.saveAllEnded = null;
  new MutationObserver(() => {
    const text = document.querySelector('.save-all-line .line')?.textContent ?? '';
    if (window.saveAllEnded === null && /^(Saved|Cancelled|Could not)/.test(text)) window.saveAllEnded = { at: performance.now(), text };
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;`;

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-save-all-');
try {
  const photos = join(folder.path, 'photos');
  const scaled = join(folder.path, 'scaled');
  await Promise.all([mkdir(photos), mkdir(scaled)]);
  const sources = (await readdir(portraits)).filter((name) => /^c\d+\.jpg$/.test(name)).sort();
  for (const name of sources) {
    await promisify(execFile)('convert', [join(portraits, name), '-resize', `${Math.round(megapixels * 1e6)}@`, '-quality', '92', join(scaled, name)]);
  }
  for (let i = 1; i <= count; i++) await link(join(scaled, sources[(i - 1) % sources.length]), join(photos, `Person ${i} ${1000 + i}.jpg`));
  console.log(`photos: ${count} JPEGs of about ${megapixels} MP (${sources.length} portraits repeated), output 600 × 800 at quality 92`);

  const rates = [];
  for (let run = 1; run <= runs; run++) {
    const destination = join(folder.path, `out-${run}`);
    await mkdir(destination);
    const { written, seconds } = await withDrivenApp({ display: xvfb.display, folder: folder.path, settings: { destinationDir: destination } }, async (app, driver) => {
      await driver.waitFor('return document.readyState === "complete"', { interval: 20, timeout: 60000 });
      await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
      await driver.waitFor('return document.querySelector("footer input")?.value === "1001"', { timeout: 60000 });
      await pressKeys(xvfb.display, 'Snipwell', 'g');
      await driver.waitFor('return document.querySelector("[role=listbox]") !== null && document.querySelector("header .preparing") === null', {
        interval: 250,
        timeout: 1_800_000,
      });
      await driver.execute('for (const box of document.querySelectorAll(".holds input")) if (box.checked) box.click(); return true');
      await driver.execute(watchEnd);
      const planned = await driver.execute('return document.querySelector(".save-all .primary").textContent');
      const start = await driver.execute('const at = performance.now(); document.querySelector(".save-all .primary").click(); return at');
      const end = await driver.waitFor('return window.saveAllEnded', { interval: 50, timeout: 600_000 });
      if (!end.text.startsWith('Saved')) throw new Error(`the run ended with "${end.text}"`);
      const files = (await readdir(destination)).length;
      console.log(`run ${run}: ${planned} → "${end.text}", ${files} files in the destination`);
      return { written: files, seconds: (end.at - start) / 1000 };
    });
    rates.push(written / seconds);
    console.log(`run ${run}: ${written} files in ${seconds.toFixed(2)} s = ${(written / seconds).toFixed(1)} files/s`);
  }
  console.log(`"Save all sure photos": median ${median(rates).toFixed(1)} files/s over ${runs} runs (${rates.map((rate) => rate.toFixed(1)).join(', ')})`);
} finally {
  await xvfb.stop();
  await folder.remove();
}
