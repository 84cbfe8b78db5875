// Prints the speed figures of the real app under Xvfb, each as a median of several runs, for this
// build and, when given, an earlier build measured in the same run, with their ratio:
//   - start → page loaded, → first screen usable (the first-run screen), → models set up;
//   - a chosen folder of 5,000 photos → first photo on screen, against a folder of one photo;
//   - 100 ArrowRight presses sent at once on a batch of 100 photos: from the last press to the
//     summary on screen, and the peak memory of the app's process tree meanwhile.
//
//   node bench/speed-bench.mjs [runs] [baseline automation binary]
//
// An earlier build that set up the models before its first screen, and so never marks their set-up,
// has them ready when that screen shows; that time counts for both.

import { execFile } from 'node:child_process';
import { link, mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { graceSource } from '../e2e/analysisPhotos.mjs';
import { automationBinary, startXvfb, temporaryFolder, withDrivenApp } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { treeMemory } from './processMemory.mjs';

const runs = Number(process.argv[2] ?? 5);
const baseline = process.argv[3];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const withApp = (binary, folder, settings, use) => withDrivenApp({ display: xvfb.display, folder, settings, binary }, use);

/** Start-up figures of one run, in ms from the process start. */
function startUp(binary, folder) {
  return withApp(binary, folder, null, async (app, driver) => {
    await driver.waitFor('return document.readyState === "complete"', { interval: 10, timeout: 60000 });
    const loaded = await driver.execute(
      'const n = performance.getEntriesByType("navigation")[0]; return performance.timeOrigin + n.loadEventEnd',
    );
    await driver.waitFor('return document.body.innerText.includes("Destination folder")', { interval: 10, timeout: 60000 });
    const firstScreen = Date.now();
    // This build marks when its models are set up; an earlier one had them before its first screen.
    const modelsAt = await driver
      .waitFor(
        `const mark = performance.getEntriesByName('snipwell:vision-set-up')[0];
         return mark ? performance.timeOrigin + mark.startTime : null;`,
        { interval: 20, timeout: 10000 },
      )
      .catch(() => null);
    return {
      loaded: loaded - app.startedAt,
      firstScreen: firstScreen - app.startedAt,
      models: (modelsAt ?? firstScreen) - app.startedAt,
    };
  });
}

/** From the folder's listing asked for to the first photo's crop view drawn, on the page's clock. */
function folderToPhoto(binary, folder, photos, output) {
  return withApp(binary, folder, { destinationDir: output }, async (app, driver) => {
    await driver.waitFor('return document.readyState === "complete"', { interval: 20, timeout: 60000 });
    // Let the models finish first: this measures the folder, not the start.
    await new Promise((done) => setTimeout(done, 6000));
    await driver.execute(
      `window.folderTimes = {};
       const original = window.fetch;
       window.fetch = (...args) => {
         if (String(args[0]).includes('/ipc/listDirectory')) window.folderTimes.listed ??= performance.now();
         return original(...args);
       };
       const watch = () => {
         if (document.querySelector('main canvas')) window.folderTimes.shown = performance.now();
         else requestAnimationFrame(watch);
       };
       requestAnimationFrame(watch);
       return true;`,
    );
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    return driver.waitFor('const t = window.folderTimes; return t.shown && t.listed ? t.shown - t.listed : null', {
      interval: 20,
      timeout: 60000,
    });
  });
}

/** 100 quick ArrowRight presses from the first photo of 100: seconds to the summary, peak MiB. */
function fastFeet(binary, folder, photos, output) {
  return withApp(binary, folder, { destinationDir: output }, async (app, driver) => {
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await driver.waitFor('return document.querySelector("main canvas") !== null', { interval: 50, timeout: 60000 });
    await new Promise((done) => setTimeout(done, 3000));
    let peak = await treeMemory(app.process.pid);
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, await treeMemory(app.process.pid));
        await new Promise((done) => setTimeout(done, 200));
      }
    })();
    const { stdout } = await promisify(execFile)('xdotool', ['search', '--onlyvisible', '--name', '^Snipwell$'], {
      env: { DISPLAY: xvfb.display },
    });
    const id = stdout.trim().split('\n')[0];
    await promisify(execFile)('xdotool', ['windowfocus', '--sync', id], { env: { DISPLAY: xvfb.display } });
    await promisify(execFile)('xdotool', ['key', '--delay', '5', ...Array(100).fill('Right')], { env: { DISPLAY: xvfb.display } });
    const lastPress = Date.now();
    const finished = await driver
      .waitFor('return document.body.innerText.includes("Batch finished")', { interval: 50, timeout: 240000 })
      .then(() => (Date.now() - lastPress) / 1000, () => null);
    sampling = false;
    await sampler;
    return { finished, peak };
  });
}

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-speed-');
try {
  const original = join(folder.path, 'portrait.jpg');
  await promisify(execFile)('convert', [graceSource, '-resize', '12000000@', '-quality', '92', original]);
  const many = join(folder.path, 'many');
  const one = join(folder.path, 'one');
  const output = join(folder.path, 'out');
  for (const made of [many, one, output]) await mkdir(made);
  for (let i = 1; i <= 5000; i++) await link(original, join(many, `Person ${i} ${10000 + i}.jpg`));
  await link(original, join(one, 'Person 1 10001.jpg'));
  const hundred = join(folder.path, 'hundred');
  await mkdir(hundred);
  for (let i = 1; i <= 100; i++) await link(original, join(hundred, `Person ${i} ${10000 + i}.jpg`));

  const builds = [['this build', automationBinary], ...(baseline ? [['baseline', baseline]] : [])];
  const figures = {};
  for (const [label, binary] of builds) {
    const starts = [];
    for (let i = 0; i < runs; i++) starts.push(await startUp(binary, folder.path));
    const manyTimes = [];
    const oneTimes = [];
    for (let i = 0; i < Math.max(3, Math.ceil(runs / 2)); i++) {
      oneTimes.push(await folderToPhoto(binary, folder.path, one, output));
      manyTimes.push(await folderToPhoto(binary, folder.path, many, output));
    }
    const feet = await fastFeet(binary, folder.path, hundred, output);
    figures[label] = {
      '100 quick presses: last press → summary (s)': feet.finished ?? Infinity,
      '100 quick presses: peak memory (MiB)': feet.peak,
      'start → page loaded': median(starts.map((s) => s.loaded)),
      'start → first screen usable': median(starts.map((s) => s.firstScreen)),
      'start → models set up': median(starts.map((s) => s.models)),
      'folder of 1 photo → photo on screen': median(oneTimes),
      'folder of 5,000 photos → photo on screen': median(manyTimes),
    };
  }
  console.log(`medians of ${runs} runs (folders: of at least 3), in ms unless marked`);
  for (const name of Object.keys(figures['this build'])) {
    const now = figures['this build'][name];
    const before = figures.baseline?.[name];
    const digits = name.endsWith('(s)') ? 2 : 0;
    console.log(`${name}: ${now.toFixed(digits)}${before !== undefined ? `  (baseline ${before.toFixed(digits)}, ratio ${(now / before).toFixed(2)})` : ''}`);
  }
  for (const label of Object.keys(figures)) {
    const f = figures[label];
    console.log(`${label}: 5,000 photos / 1 photo = ${(f['folder of 5,000 photos → photo on screen'] / f['folder of 1 photo → photo on screen']).toFixed(2)}`);
  }
} finally {
  await xvfb.stop();
  await folder.remove();
}
