// Prints how the real app behaves over a long batch of 12-megapixel photos: the time from a key to
// the next photo drawn, and the peak memory (proportional set size) of the app's whole process
// tree per stretch of the walk, which must not grow with the photos shown.
//
//   node bench/app-walk-bench.mjs [photos] [pause ms] [key] [baseline automation binary]
//
// It also prints, for the host calls made after each key, when they started and were answered, and
// how long each photo's preparation took against libjpeg-turbo's decode of the same file.
//
// The key is Right (ArrowRight, the default) or Return (Save, into an empty destination). With a
// pause, each press waits that long on the photo first, so the look-ahead has finished: the step
// then measures a look-ahead hit. The time is taken in the page, from the key's event to the start
// of the frame after the one that painted the new photo (so a decode the engine leaves to the
// paint counts); the time to the driver seeing it adds the key's way through X and the polling. With a baseline binary (an
// automation build of an earlier version) both are walked in the same run. It also prints how
// often, and how long, the page's main thread could not answer for more than 50 ms from the
// folder's choice on (SNIPWELL_BENCH_STALLS=1 lists each stretch).
//
// The memory is also told by process (the host, the web engine's web and network processes, the
// rest), with what the page holds at the stretch's end: object URLs not revoked, ImageBitmaps not
// closed, canvases not yet collected, and the WebAssembly memories. SNIPWELL_BENCH_RUNS=3 walks
// each build that often, in turns, and prints the medians of the memory figures as well;
// SNIPWELL_BENCH_CORES=4,5 pins the app to those cores (unpinned when left out). The anonymous
// memory is printed beside the PSS: other programs mapping the same libraries sway the PSS.

import { execFile } from 'node:child_process';
import { link, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { graceSource } from '../e2e/analysisPhotos.mjs';
import { DriverSession, automationBinary, pressKeys, startXvfb, temporaryFolder } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { treeMemoryByGroup } from './processMemory.mjs';
import { watchPageObjects } from './pageObjects.mjs';
import { endApp, launchWithSettings } from './benchApp.mjs';
import { watchDraws } from './drawWatch.mjs';

const count = Number(process.argv[2] ?? 100);
const pause = Number(process.argv[3] ?? 0);
const key = process.argv[4] ?? 'Right';
const baseline = process.argv[5];
const runs = Number(process.env.SNIPWELL_BENCH_RUNS ?? 1);
const cores = process.env.SNIPWELL_BENCH_CORES;
const groups = ['all', 'host', 'web', 'network', 'other', 'anonymous', 'webAnonymous'];
/** libjpeg-turbo's decode of the file, in ms: tjbench's own timing, without a process start. */
async function nativeDecode(photo) {
  const { stdout } = await promisify(execFile)('tjbench', [photo, '-benchtime', '1', '-warmup', '0'], { maxBuffer: 1 << 20 });
  return 1000 / Number(/Decompress\s+--> Frame rate:\s+([\d.]+) fps/.exec(stdout)[1]);
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Walks the folder in one build; gives the in-page steps, the driver's steps and the peaks. */
async function walk(binary, photos, output, xvfb, folder) {
  const { app, inspectorPort } = await launchWithSettings(binary, xvfb, folder, output);
  const driver = await DriverSession.start(inspectorPort);
  try {
    await driver.waitFor('return document.readyState === "complete"', { interval: 20, timeout: 60000 });
    await driver.execute(watchDraws);
    await driver.execute(watchPageObjects);
    // A user takes a moment to pick the folder; by then the models are set up.
    await driver.waitFor("return performance.getEntriesByName('snipwell:vision-set-up').length > 0", { interval: 50, timeout: 60000 });
    await new Promise((done) => setTimeout(done, 1000));
    // Stalls count from the folder on: the models' set-up and warm-up happen before, while the user picks it.
    await driver.execute('window.walkFrom = performance.now(); return true');
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    const onScreen = (position) =>
      driver.waitFor(
        `return document.querySelector('canvas') !== null && document.body.innerText.includes(${JSON.stringify(`${position} / ${count}`)})`,
        { interval: 10, timeout: 60000 },
      );
    await onScreen(1);

    const none = () => Object.fromEntries(groups.map((group) => [group, 0]));
    let peak = none();
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        const now = await treeMemoryByGroup(app.process.pid);
        for (const group of groups) peak[group] = Math.max(peak[group], now[group]);
        await new Promise((done) => setTimeout(done, 100));
      }
    })();
    const stretches = [10, 25, 50, 75, 100, 150, 200, 300, count].filter((n, i, all) => n <= count && all.indexOf(n) === i);
    const seen = [];
    const peaks = [];
    for (let position = 2; position <= count; position++) {
      if (pause > 0) await new Promise((done) => setTimeout(done, pause));
      const start = Date.now();
      await pressKeys(xvfb.display, 'Snipwell', key);
      await onScreen(position);
      seen.push(Date.now() - start);
      if (stretches.includes(position)) {
        peaks.push({ position, ...peak, held: await driver.execute('return window.pageObjects()') });
        peak = none();
      }
    }
    sampling = false;
    await sampler;
    const drawn = await driver.execute('return window.walkSteps');
    const stalls = await driver.execute('return window.stalls');
    const hostCalls = await driver.execute('return window.hostCalls');
    // Each photo's preparation (open, then analysis), as the page measured it; none in older builds.
    const prepared = await driver.execute(
      "return performance.getEntriesByName('snipwell:photo-prepared').map((m) => [m.duration, m.detail.open, m.detail.analysis])",
    );
    return { drawn, seen, peaks, stalls, hostCalls, prepared };
  } finally {
    await endApp(app, driver);
  }
}

/** A start script that pins the app to the cores; `exec` keeps the app's own pid. */
async function pinned(binary, folder, label) {
  if (!cores) return binary;
  const script = join(folder, `pinned-${label.replace(' ', '-')}.sh`);
  await writeFile(script, `#!/bin/sh\nexec taskset -c ${cores} ${binary} "$@"\n`, { mode: 0o755 });
  return script;
}

/** How far the tree's peak rose from the stretch ending at photo 10 to the highest one after it. */
function growth(peaks, group = 'all') {
  const from = peaks.findIndex(({ position }) => position >= 10);
  // A walk shorter than that has nothing to compare.
  if (from < 0) return 0;
  const later = peaks.slice(from + 1).map((peak) => peak[group]);
  return later.length ? (Math.max(...later) / peaks[from][group] - 1) * 100 : 0;
}

const describePeaks = (peaks) =>
  peaks.map((peak) => `${peak.position}: ${peak.all.toFixed(0)} (host ${peak.host.toFixed(0)}, web ${peak.web.toFixed(0)}, network ${peak.network.toFixed(0)}, other ${peak.other.toFixed(0)}; anonymous ${peak.anonymous.toFixed(0)}, of it web ${peak.webAnonymous.toFixed(0)})`)
    .join(', ');

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-walk-');
try {
  const photos = join(folder.path, 'photos');
  await mkdir(photos);
  const original = join(folder.path, 'portrait.jpg');
  // Fine noise over the portrait: as much detail as a sharp camera photo, so a decode is real work.
  await promisify(execFile)('convert', [graceSource, '-resize', '12000000@', '-seed', '1', '-attenuate', '0.3', '+noise', 'Gaussian', '-quality', '92', original]);
  for (let i = 1; i <= count; i++) await link(original, join(photos, `Person ${i} ${1000 + i}.jpg`));
  const builds = baseline ? [['baseline', baseline], ['this build', automationBinary]] : [['this build', automationBinary]];
  console.log(`photos: ${count} × 12 MP JPEG; key ${key}${pause > 0 ? `, ${pause} ms on each photo first` : ', pressed at once'}${cores ? `; app on cores ${cores}` : ''}`);
  const walked = new Map(builds.map(([label]) => [label, []]));
  for (let run = 1; run <= runs; run++) {
    for (const [label, binary] of builds) {
      const output = join(folder.path, `out-${label.replace(' ', '-')}-${run}`);
      await mkdir(output);
      const { drawn: steps, seen, peaks, stalls, hostCalls, prepared } = await walk(await pinned(binary, folder.path, label), photos, output, xvfb, folder.path);
      walked.get(label).push(peaks);
      if (runs > 1) console.log(`-- ${label}, run ${run} of ${runs}`);
      const drawn = steps.map(([frameAfter]) => frameAfter);
      const drawCalls = steps.map(([, drawCall]) => drawCall);
      console.log(`${label}: key → next photo drawn, in the page: median ${median(drawn).toFixed(0)} ms, 90th percentile ${[...drawn].sort((a, b) => a - b)[Math.floor(drawn.length * 0.9)].toFixed(0)} ms (${drawn.length} steps)`);
      console.log(`${label}: of which key → the editor's draw call: median ${median(drawCalls).toFixed(0)} ms`);
      console.log(`${label}: key → the driver sees it: median ${median(seen)} ms (includes ~100 ms of key input and polling)`);
      console.log(`${label}: peak memory (PSS) of the process tree in MiB, by stretch ending at photo: ${describePeaks(peaks)}`);
      console.log(`${label}: growth from the stretch ending at photo 10 to the highest after it: ${growth(peaks).toFixed(1)} % (anonymous memory ${growth(peaks, 'anonymous').toFixed(1)} %)`);
      console.log(
        `${label}: held by the page at each stretch's end (object URLs, ImageBitmaps, canvases, wasm MiB): ` +
          peaks.map(({ position, held }) => `${position}: ${held.objectUrls}/${held.bitmaps}/${held.canvases}/${held.wasmMiB.toFixed(0)}`).join(', '),
      );
      const longest = stalls.length ? Math.max(...stalls).toFixed(0) : 0;
      console.log(
        `${label}: main-thread stalls over 50 ms during the walk: ${(stalls.length / (count - 1)).toFixed(1)} a photo, ` +
          `median ${stalls.length ? median(stalls).toFixed(0) : 0} ms, longest ${longest} ms` +
          (process.env.SNIPWELL_BENCH_STALLS ? ` [${stalls.map((stall) => stall.toFixed(0)).join(' ')}]` : ''),
      );
      if (prepared.length > 0) {
        const floor = await nativeDecode(original);
        const [whole, open, analysis] = [0, 1, 2].map((field) => median(prepared.map((times) => times[field])));
        console.log(
          `${label}: a photo's preparation, median of ${prepared.length}: ${whole.toFixed(0)} ms = ${(whole / floor).toFixed(2)} × ` +
            `libjpeg-turbo's decode of the file (${floor.toFixed(0)} ms, just measured); open ${open.toFixed(0)} ms, analysis ${analysis.toFixed(0)} ms`,
        );
      }
      // Where a step's time goes: the host calls made after the key, by operation.
      const byOperation = new Map();
      for (const [operation, started, answered] of hostCalls) {
        if (!byOperation.has(operation)) byOperation.set(operation, []);
        byOperation.get(operation).push([started, answered]);
      }
      const calls = [...byOperation].map(
        ([operation, times]) =>
          `${operation} ${median(times.map(([started]) => started)).toFixed(0)}→${median(times.map(([, answered]) => answered)).toFixed(0)}`,
      );
      console.log(`${label}: host calls after the key, median ms from the key (start→answer): ${calls.join(', ') || 'none'}`);
    }
  }
  if (runs > 1) {
    for (const [label, all] of walked) {
      const medians = all[0].map(({ position }, i) => ({
        position,
        ...Object.fromEntries(groups.map((group) => [group, median(all.map((peaks) => peaks[i][group]))])),
      }));
      console.log(`${label}: median of ${runs} runs, peak memory in MiB by stretch: ${describePeaks(medians)}`);
      console.log(`${label}: median of ${runs} runs, growth from photo 10 on: ${median(all.map((peaks) => growth(peaks))).toFixed(1)} % (runs: ${all.map((peaks) => growth(peaks).toFixed(1)).join(', ')})`);
      console.log(
        `${label}: median of ${runs} runs, growth of the anonymous memory from photo 10 on: ${median(all.map((peaks) => growth(peaks, 'anonymous'))).toFixed(1)} % ` +
          `(runs: ${all.map((peaks) => growth(peaks, 'anonymous').toFixed(1)).join(', ')})`,
      );
    }
  }
} finally {
  await xvfb.stop();
  await folder.remove();
}
