// Prints the peak memory (PSS of the whole process tree, from /proc) of the real app through a
// large batch: the folder chosen, every photo prepared in the background until the header's
// "Preparing … of …" line has gone, then the overview opened (G) and paged through to its end
// with Page Down, then Home and End. The same for a small batch, and the large one's peak over
// the small one's, each the median of several runs. The app is pinned to two cores.
// What each process of the tree holds is printed too, once all are prepared and at the end, and
// the peak of the tree's anonymous memory, which other programs on the machine do not sway.
//
//   node bench/batch-memory-bench.mjs [large=5000] [small=100] [runs=3] [cores=6,7] [baseline automation binary]
//
// With a baseline binary (an automation build of another version) both builds are run, turn about.
//
// The photos are small JPEGs (about 1200 × 1600, a few hundred kB) made from the 47 portraits,
// each with noise of its own so no two are alike, and the batch folder holds hard links to them
// under other names, so preparation is quick and the folder takes little room.

import { execFile } from 'node:child_process';
import { link, mkdir, readdir, writeFile } from 'node:fs/promises';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { DriverSession, automationBinary, pressKeys, startXvfb, temporaryFolder } from '../tests/app/appHarness.mjs';
import { endApp, launchWithSettings } from './benchApp.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { processTree, treeMemoryByGroup } from './processMemory.mjs';
import { readFile } from 'node:fs/promises';

const large = Number(process.argv[2] ?? 5000);
const small = Number(process.argv[3] ?? 100);
const runs = Number(process.argv[4] ?? 3);
const cores = process.argv[5] ?? '6,7';
const baseline = process.argv[6] || null;
const distinct = 300;
const portraits = join(import.meta.dirname, '../tests/fixtures/portraits');
const run = promisify(execFile);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** The distinct photos, a few made at once. */
async function makeSources(folder) {
  const sources = join(folder, 'sources');
  await mkdir(sources);
  const files = (await readdir(portraits)).filter((file) => /^c\d+\.jpg$/.test(file)).sort();
  const made = [];
  const workers = Math.max(1, Math.min(4, cpus().length - 2));
  for (let at = 0; at < distinct; at += workers) {
    await Promise.all(
      Array.from({ length: Math.min(workers, distinct - at) }, async (_, offset) => {
        const number = at + offset;
        const out = join(sources, `s${number}.jpg`);
        const args = [join(portraits, files[number % files.length]), '-resize', '1200x1600', '-seed', String(number), '-attenuate', '0.2', '+noise', 'Gaussian', '-quality', '88', out];
        await run('convert', args);
        made[number] = out;
      }),
    );
  }
  return made;
}

/** A batch folder of `count` names over the distinct photos. */
async function makeBatch(folder, sources, count) {
  const photos = join(folder, `batch-${count}`);
  await mkdir(photos);
  for (let i = 1; i <= count; i++) await link(sources[(i - 1) % sources.length], join(photos, `Person ${i} ${1000 + i}.jpg`));
  return photos;
}

/** Each process of the tree by its name, with its PSS and its anonymous memory in MiB, largest first. */
async function memoryByProcess(rootPid) {
  const byName = new Map();
  for (const pid of await processTree(rootPid)) {
    const name = (await readFile(`/proc/${pid}/comm`, 'utf8').catch(() => '?')).trim();
    const rollup = await readFile(`/proc/${pid}/smaps_rollup`, 'utf8').catch(() => '');
    const [pss, anonymous] = byName.get(name) ?? [0, 0];
    const kib = (field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0) / 1024;
    byName.set(name, [pss + kib('Pss'), anonymous + kib('Anonymous')]);
  }
  return [...byName]
    .sort((a, b) => b[1][0] - a[1][0])
    .map(([name, [pss, anonymous]]) => `${name} ${pss.toFixed(0)} (anonymous ${anonymous.toFixed(0)})`)
    .join(', ');
}

/** Reads the tree's memory every 100 ms into the phase's peak until stopped. */
function memorySampler(pid) {
  const peaks = new Map();
  let anonymousPeak = 0;
  let atPeak = null;
  let phase = 'start';
  let running = true;
  const loop = (async () => {
    while (running) {
      const memory = await treeMemoryByGroup(pid);
      peaks.set(phase, Math.max(peaks.get(phase) ?? 0, memory.all));
      if (memory.anonymous > anonymousPeak) {
        anonymousPeak = memory.anonymous;
        atPeak = { phase, ...memory };
      }
      await sleep(100);
    }
  })();
  return {
    enter: (next) => (phase = next),
    peak: (of) => peaks.get(of) ?? 0,
    anonymousPeak: () => anonymousPeak,
    /** Where the anonymous memory was when it peaked: the phase and each group's share. */
    atPeak: () =>
      atPeak &&
      `${atPeak.phase}: host ${atPeak.host.toFixed(0)}, web ${atPeak.web.toFixed(0)} (anonymous ${atPeak.webAnonymous.toFixed(0)}), network ${atPeak.network.toFixed(0)}`,
    stop: async () => {
      running = false;
      await loop;
      return peaks;
    },
  };
}

/** One run: the app on the batch from the start to the overview's end; the peaks by phase. */
async function measure(xvfb, folder, photos, count, binary) {
  const output = join(folder, `out-${Math.random().toString(36).slice(2)}`);
  await mkdir(output);
  const script = join(folder, 'pinned.sh');
  await writeFile(script, `#!/bin/sh\nexec taskset -c ${cores} ${binary} "$@"\n`, { mode: 0o755 });
  const { app, inspectorPort } = await launchWithSettings(script, xvfb, folder, output);
  const sampler = memorySampler(app.process.pid);
  const driver = await DriverSession.start(inspectorPort);
  try {
    await driver.waitFor("return performance.getEntriesByName('snipwell:vision-set-up').length > 0", { interval: 50, timeout: 60000 });
    sampler.enter('preparing');
    const started = Date.now();
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await driver.waitFor(`return document.body.innerText.includes(${JSON.stringify(`1 / ${count}`)})`, { interval: 50, timeout: 60000 });
    await driver.waitFor("return document.querySelector('header .preparing') === null", { interval: 500, timeout: 60 * 60 * 1000 });
    const preparing = (Date.now() - started) / 1000;
    const prepared = await memoryByProcess(app.process.pid);
    // Said at once: should the driver stop answering in the overview, this much is known.
    console.log(`  ${count} photos prepared in ${preparing.toFixed(0)} s: peak so far ${sampler.peak('preparing').toFixed(0)} MiB, anonymous ${sampler.anonymousPeak().toFixed(0)} MiB; ${prepared}`);
    sampler.enter('overview');
    await pressKeys(xvfb.display, 'Snipwell', 'g');
    await driver.waitFor("return document.querySelector('[role=listbox] .tile') !== null", { interval: 50, timeout: 20000 });
    const focused = "return Number(document.querySelector('.tile.focused')?.id.replace('overview-photo-', '') ?? -1)";
    let presses = 0;
    for (let last = -1; ; ) {
      await pressKeys(xvfb.display, 'Snipwell', ...Array(10).fill('Next'));
      presses += 10;
      const now = await driver.execute(focused);
      if (now === last) break;
      last = now;
    }
    await pressKeys(xvfb.display, 'Snipwell', 'Home', 'End');
    await sleep(1000);
    const end = await driver.execute(focused);
    if (end !== count - 1) throw new Error(`the overview's focus ended on photo ${end + 1}, not ${count}`);
    return { peaks: await sampler.stop(), anonymousPeak: sampler.anonymousPeak(), atPeak: sampler.atPeak(), preparing, presses, prepared, paged: await memoryByProcess(app.process.pid) };
  } finally {
    await sampler.stop();
    await endApp(app, driver);
  }
}

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-memory-');
try {
  const sources = await makeSources(folder.path);
  const sizes = [small, large];
  const batches = new Map();
  for (const count of sizes) batches.set(count, await makeBatch(folder.path, sources, count));
  console.log(`photos: ${distinct} distinct JPEGs of 1200 × 1600 from the portraits; app pinned to cores ${cores}; ${runs} runs`);
  const builds = baseline ? [['baseline', baseline], ['this build', automationBinary]] : [['this build', automationBinary]];
  const peaks = new Map(builds.map(([label]) => [label, new Map(sizes.map((count) => [count, []]))]));
  const anonymousPeaks = new Map(builds.map(([label]) => [label, new Map(sizes.map((count) => [count, []]))]));
  for (let i = 0; i < runs; i++) {
    for (const [label, binary] of builds) {
      for (const count of sizes) {
        const result = await measure(xvfb, folder.path, batches.get(count), count, binary);
        const all = Math.max(...result.peaks.values());
        peaks.get(label).get(count).push(all);
        anonymousPeaks.get(label).get(count).push(result.anonymousPeak);
        const byPhase = [...result.peaks].map(([phase, mib]) => `${phase} ${mib.toFixed(0)}`).join(', ');
        console.log(
          `run ${i + 1}, ${label}, ${count} photos: peak ${all.toFixed(0)} MiB (${byPhase}), anonymous ${result.anonymousPeak.toFixed(0)} MiB (${result.atPeak}); prepared in ${result.preparing.toFixed(0)} s, ` +
            `${result.presses} Page Downs to the overview's end`,
        );
        console.log(`run ${i + 1}, ${label}, ${count} photos, MiB by process: all prepared: ${result.prepared}; at the overview's end: ${result.paged}`);
      }
    }
  }
  for (const [label] of builds) {
    const [smallPeak, largePeak] = sizes.map((count) => median(peaks.get(label).get(count)));
    console.log(
      `${label}: peak memory of the process tree, median of ${runs}: ${small} photos ${smallPeak.toFixed(0)} MiB, ${large} photos ${largePeak.toFixed(0)} MiB ` +
        `(${((largePeak * 1048576) / 1e6).toFixed(0)} MB; target ≤ 900 MB), ${large} ÷ ${small} = ${(largePeak / smallPeak).toFixed(2)} (target ≤ 1.3)`,
    );
    const [smallAnonymous, largeAnonymous] = sizes.map((count) => median(anonymousPeaks.get(label).get(count)));
    console.log(`${label}: anonymous memory's peak, median of ${runs}: ${small} photos ${smallAnonymous.toFixed(0)} MiB, ${large} photos ${largeAnonymous.toFixed(0)} MiB, ${large} ÷ ${small} = ${(largeAnonymous / smallAnonymous).toFixed(2)}`);
  }
} finally {
  await xvfb.stop();
  await folder.remove();
}
