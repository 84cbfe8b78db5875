// Prints what preparing a whole batch in the background costs in the real app, pinned to two
// cores (taskset -c 0,1, or the cores in SNIPWELL_BENCH_CORES) so the figures hold for a small
// laptop on a bigger machine:
//
//   1. nobody at the keys: photos prepared a second, CPU-seconds a photo of the app's whole
//      process tree (from /proc), the page's main-thread stalls over 50 ms, and the peak memory
//      of the tree by stretch of photos prepared, which must stay flat; each stall is put down to
//      the step of the background's photo it fell in (open, analysis, thumbnail) or to none;
//   2. a person at the keys while the background runs: key → next photo drawn for ArrowRight and
//      for Save, waiting `pause` ms on each photo first, against a baseline build (an
//      automation build of an earlier version, with or without the background), walked in the same run. With a
//      baseline, part 1 runs for it too, run by run with this build.
//
// A benchmark build with the page's calls timed (git apply bench/call-timings.patch, build, run
// with SNIPWELL_BENCH_CALLS=1) also prints each call's times and the call that filled each stall.
//
//   SNIPWELL_BENCH_CORES=2,3 node bench/background-bench.mjs [photos=400] [runs=3] [baseline automation binary] [steps=20] [pause ms=1500] [parts=both|prepare|walk]
//
// The photos are 12 MP JPEGs made from the 47 portraits with fine noise over them (as much detail
// as a sharp camera photo, so a decode is real work), each used over and over under other names.

import { execFile } from 'node:child_process';
import { link, mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { cpus } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { DriverSession, automationBinary, pressKeys, startXvfb, temporaryFolder } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { endApp, launchWithSettings } from './benchApp.mjs';
import { watchDraws } from './drawWatch.mjs';
import { processTree, treeMemory } from './processMemory.mjs';

const count = Number(process.argv[2] ?? 400);
const runs = Number(process.argv[3] ?? 3);
const baseline = process.argv[4] || null;
const steps = Number(process.argv[5] ?? 20);
const pause = Number(process.argv[6] ?? 1500);
const parts = process.argv[7] ?? 'both';
const cores = process.env.SNIPWELL_BENCH_CORES ?? '0,1';
const portraits = join(import.meta.dirname, '../tests/fixtures/portraits');
const run = promisify(execFile);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, share) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * share))];
const clockTicks = Number((await run('getconf', ['CLK_TCK'])).stdout.trim());

/** CPU-seconds the process tree has used so far: user and system time of each live process. */
async function treeCpuSeconds(rootPid) {
  let ticks = 0;
  for (const pid of await processTree(rootPid)) {
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => null);
    if (!stat) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    // utime, stime, and the time of children already waited for (cutime, cstime).
    ticks += Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
  }
  return ticks / clockTicks;
}

/** Makes the 12 MP photos, a few at once, and the batch folder of `count` names over them. */
async function makePhotos(folder) {
  const sources = join(folder, 'sources');
  const photos = join(folder, 'photos');
  await mkdir(sources);
  await mkdir(photos);
  const numbers = Array.from({ length: 47 }, (_, i) => i + 1);
  const made = [];
  const workers = Math.max(1, Math.min(6, cpus().length - 2));
  for (let at = 0; at < numbers.length; at += workers) {
    await Promise.all(
      numbers.slice(at, at + workers).map(async (number) => {
        const name = `c${String(number).padStart(2, '0')}`;
        const source = (await readdir(portraits)).find((file) => file.startsWith(`${name}.`));
        const out = join(sources, `p${number}.jpg`);
        await run('convert', [join(portraits, source), '-resize', '12000000@', '-seed', String(number), '-attenuate', '0.3', '+noise', 'Gaussian', '-quality', '92', out]);
        made[number - 1] = out;
      }),
    );
  }
  for (let i = 1; i <= count; i++) await link(made[(i - 1) % made.length], join(photos, `Person ${i} ${1000 + i}.jpg`));
  const size = (await run('identify', ['-format', '%w × %h', made[0]])).stdout;
  return { photos, size };
}

/** A start script that pins the app to the cores; `exec` keeps the app's own pid. */
async function pinned(binary, folder, label) {
  const script = join(folder, `pinned-${label}.sh`);
  await writeFile(script, `#!/bin/sh\nexec taskset -c ${cores} ${binary} "$@"\n`, { mode: 0o755 });
  return script;
}

/** Runs the app (pinned) with a settings folder of its own until `use` is done. */
async function withApp(binary, xvfb, folder, output, use) {
  const { app, inspectorPort } = await launchWithSettings(binary, xvfb, folder, output);
  const driver = await DriverSession.start(inspectorPort);
  try {
    await driver.waitFor('return document.readyState === "complete"', { interval: 20, timeout: 60000 });
    await driver.execute(watchDraws);
    // The timed calls of a benchmark build land here; the product's page never fills it.
    if (process.env.SNIPWELL_BENCH_CALLS) await driver.execute('window.__calls = []; return true');
    // A user takes a moment to pick the folder; by then the models are set up and warmed up.
    await driver.waitFor("return performance.getEntriesByName('snipwell:vision-set-up').length > 0", { interval: 50, timeout: 60000 });
    await new Promise((done) => setTimeout(done, 1500));
    return await use(app, driver);
  } finally {
    await endApp(app, driver);
  }
}

const onScreen = (driver, position) =>
  driver.waitFor(
    `return document.querySelector('canvas') !== null && document.body.innerText.includes(${JSON.stringify(`${position} / ${count}`)})`,
    { interval: 10, timeout: 120000 },
  );

/** Part 1: the folder chosen, nobody at the keys, until the header's progress line has gone. */
async function prepareAll(binary, xvfb, folder, photos, output) {
  return withApp(binary, xvfb, folder, output, async (app, driver) => {
    const pid = app.process.pid;
    const cpuBefore = await treeCpuSeconds(pid);
    await driver.execute('window.walkFrom = performance.now(); return true');
    const started = Date.now();
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await onScreen(driver, 1);
    const stretches = [10, 25, 50, 100, 200, 300, 400, count].filter((n, i, all) => n <= count && all.indexOf(n) === i);
    const peaks = [];
    let peak = 0;
    for (;;) {
      peak = Math.max(peak, await treeMemory(pid));
      const { done, prepared } = await driver.execute(
        "return { done: document.querySelector('header .preparing') === null, prepared: performance.getEntriesByName('snipwell:background-prepared').length }",
      );
      while (stretches.length > 0 && (prepared + 2 >= stretches[0] || done)) {
        peaks.push(`${stretches.shift()}: ${peak.toFixed(0)}`);
        peak = 0;
      }
      if (done) break;
      if (Date.now() - started > 30 * 60 * 1000) throw new Error('the background did not finish in 30 minutes');
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
    const seconds = (Date.now() - started) / 1000;
    const cpu = (await treeCpuSeconds(pid)) - cpuBefore;
    const measures = await driver.execute(
      "return performance.getEntriesByName('snipwell:background-prepared').map((m) => [m.duration, m.detail.open ?? 0, m.detail.analysis ?? 0, m.detail.outcome, m.startTime, m.detail.index])",
    );
    const stalls = await driver.execute('return window.stalls');
    const spans = await driver.execute('return window.stallSpans');
    printCalls(await driver.execute('return window.__calls ?? []'), spans);
    return { seconds, cpu, measures, stalls, spans, peaks };
  });
}

/** The step of the background's photo a stall overlapped most: open, analysis, thumbnail, or none. */
function stallStep([from, to], measures) {
  let best = { step: 'none', overlap: 0, index: null };
  for (const [duration, open, analysis, , start, index] of measures) {
    const steps = [
      ['open', start, start + open],
      ['analysis', start + open, start + open + analysis],
      ['thumbnail', start + open + analysis, start + duration],
    ];
    for (const [step, a, b] of steps) {
      const overlap = Math.min(b, to) - Math.max(a, from);
      if (overlap > best.overlap) best = { step, overlap, index };
    }
  }
  return best;
}

/** Stalls by step: count, median and longest, and the ones over half a second one by one. */
function stallsByStep(spans, measures) {
  const bySteps = new Map();
  const long = [];
  for (const span of spans) {
    const { step, index } = stallStep(span, measures);
    const length = span[1] - span[0];
    if (!bySteps.has(step)) bySteps.set(step, []);
    bySteps.get(step).push(length);
    if (length > 500) long.push(`${length.toFixed(0)} ms at ${(span[0] / 1000).toFixed(1)} s (${step}${index === null ? '' : ` of photo ${index + 1}`})`);
  }
  const steps = [...bySteps].map(([step, lengths]) => `${step} ${lengths.length} (median ${median(lengths).toFixed(0)}, longest ${Math.max(...lengths).toFixed(0)})`);
  return { steps: steps.join(', ') || 'none', long };
}

/** The timed calls of a benchmark build: their lengths by name, and the longest call in each stall. */
function printCalls(calls, spans) {
  if (calls.length === 0) return;
  const byName = new Map();
  for (const [name, from, to] of calls) {
    if (!byName.has(name)) byName.set(name, []);
    byName.get(name).push(to - from);
  }
  const lengths = [...byName].map(([name, ms]) => `${name} ${ms.length}× median ${median(ms).toFixed(0)} p90 ${percentile(ms, 0.9).toFixed(0)} max ${Math.max(...ms).toFixed(0)}`);
  console.log(`calls, ms: ${lengths.join('; ')}`);
  const byLongest = new Map();
  for (const [from, to] of spans) {
    const inside = calls.filter(([, a, b]) => b > from && a < to).map(([name, a, b]) => [name, b - a]);
    const longest = inside.length > 0 ? inside.reduce((a, b) => (b[1] > a[1] ? b : a))[0] : '(no call)';
    if (!byLongest.has(longest)) byLongest.set(longest, []);
    byLongest.get(longest).push([to - from, inside.reduce((sum, [, ms]) => sum + ms, 0)]);
  }
  const stalls = [...byLongest].map(
    ([name, list]) => `${name} ${list.length}× (stall median ${median(list.map(([ms]) => ms)).toFixed(0)} ms, its calls ${median(list.map(([, ms]) => ms)).toFixed(0)} ms)`,
  );
  console.log(`stalls by the longest call in them: ${stalls.join('; ')}`);
}

/** Part 2: waits `pause` on each photo, then presses the key; gives the in-page key → drawn times. */
async function walkWhilePreparing(binary, xvfb, folder, photos, output, key) {
  return withApp(binary, xvfb, folder, output, async (app, driver) => {
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await onScreen(driver, 1);
    await driver.execute('window.walkFrom = performance.now(); window.walkSteps = []; return true');
    const preparing = [];
    for (let position = 2; position <= steps + 1; position++) {
      await new Promise((done) => setTimeout(done, pause));
      preparing.push(await driver.execute("return document.querySelector('header .preparing') !== null"));
      await pressKeys(xvfb.display, 'Snipwell', key);
      await onScreen(driver, position);
    }
    const drawn = (await driver.execute('return window.walkSteps')).map(([frameAfter]) => frameAfter);
    const stalls = await driver.execute('return window.stalls');
    const hostCalls = await driver.execute('return window.hostCalls');
    return { drawn, stalls, hostCalls, whilePreparing: preparing.filter(Boolean).length };
  });
}

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-background-');
try {
  const { photos, size } = await makePhotos(folder.path);
  console.log(`photos: ${count} × ${size} JPEG (47 distinct); app pinned to cores ${cores}; ${runs} runs`);
  const app = await pinned(automationBinary, folder.path, 'this');
  const prepareBuilds = baseline ? [['baseline', await pinned(baseline, folder.path, 'baseline')], ['this build', app]] : [['this build', app]];
  const prepared = new Map(prepareBuilds.map(([label]) => [label, { rates: [], perPhoto: [], stallsPerPhoto: [], stallMedians: [], longest: [] }]));
  for (let i = 0; i < (parts === 'walk' ? 0 : runs); i++) {
    for (const [label, binary] of prepareBuilds) {
      const output = join(folder.path, `out-prepare-${label.split(' ')[0]}-${i}`);
      await mkdir(output);
      const result = await prepareAll(binary, xvfb, folder.path, photos, output);
      const rate = count / result.seconds;
      const kept = prepared.get(label);
      kept.rates.push(rate);
      kept.perPhoto.push(result.cpu / count);
      kept.stallsPerPhoto.push(result.stalls.length / count);
      kept.stallMedians.push(result.stalls.length ? median(result.stalls) : 0);
      kept.longest.push(result.stalls.length ? Math.max(...result.stalls) : 0);
      const background = result.measures.filter((m) => m[3] === 'prepared');
      const longest = result.stalls.length ? Math.max(...result.stalls).toFixed(0) : 0;
      console.log(
        `${label}, run ${i + 1}: ${count} photos in ${result.seconds.toFixed(1)} s = ${rate.toFixed(2)} photos/s; ${result.cpu.toFixed(1)} CPU-s = ` +
          `${(result.cpu / count).toFixed(3)} CPU-s a photo; the background's photo: median ${median(background.map((m) => m[0])).toFixed(0)} ms ` +
          `(open ${median(background.map((m) => m[1])).toFixed(0)} ms, analysis and thumbnail ${median(background.map((m) => m[2])).toFixed(0)} ms) of ${background.length}`,
      );
      console.log(
        `${label}, run ${i + 1}: main-thread stalls over 50 ms: ${result.stalls.length} (${(result.stalls.length / count).toFixed(2)} a photo), ` +
          `median ${result.stalls.length ? median(result.stalls).toFixed(0) : 0} ms, longest ${longest} ms`,
      );
      const { steps: bySteps, long } = stallsByStep(result.spans, result.measures);
      console.log(`${label}, run ${i + 1}: stalls by the background's step: ${bySteps}`);
      if (long.length > 0) console.log(`${label}, run ${i + 1}: stalls over 500 ms: ${long.join('; ')}`);
      console.log(`${label}, run ${i + 1}: peak memory of the process tree in MiB, by stretch ending at photo: ${result.peaks.join(', ')}`);
    }
  }
  for (const [label, { rates, perPhoto, stallsPerPhoto, stallMedians, longest }] of prepared) {
    if (rates.length === 0) continue;
    console.log(
      `nobody at the keys, ${label}, median of ${runs}: ${median(rates).toFixed(2)} photos/s, ${median(perPhoto).toFixed(3)} CPU-s a photo; ` +
        `stalls over 50 ms ${median(stallsPerPhoto).toFixed(3)} a photo, median length ${median(stallMedians).toFixed(0)} ms, longest ${median(longest).toFixed(0)} ms`,
    );
  }

  if (steps > 0 && parts !== 'prepare') {
    const builds = baseline ? [['baseline', await pinned(baseline, folder.path, 'baseline')], ['this build', app]] : [['this build', app]];
    for (const [keyLabel, key] of [['ArrowRight', 'Right'], ['Save', 'Return']]) {
      const figures = new Map();
      for (let i = 0; i < runs; i++) {
        for (const [label, binary] of builds) {
          const output = join(folder.path, `out-walk-${key}-${label.split(' ')[0]}-${i}`);
          await mkdir(output);
          const result = await walkWhilePreparing(binary, xvfb, folder.path, photos, output, key);
          if (!figures.has(label)) figures.set(label, { drawn: [], stalls: [], hostCalls: [], whilePreparing: 0 });
          const kept = figures.get(label);
          kept.drawn.push(...result.drawn);
          kept.stalls.push(...result.stalls);
          kept.hostCalls.push(...result.hostCalls);
          kept.whilePreparing += result.whilePreparing;
        }
      }
      const medians = new Map();
      for (const [label, { drawn, stalls, hostCalls, whilePreparing }] of figures) {
        medians.set(label, median(drawn));
        // The host calls the key's own work made (a save's), by operation: when each started and was answered, from the key.
        const byOperation = new Map();
        for (const [operation, started, answered] of hostCalls) {
          if (operation === 'previewPhoto' || started > 1000) continue;
          if (!byOperation.has(operation)) byOperation.set(operation, []);
          byOperation.get(operation).push([started, answered]);
        }
        const calls = [...byOperation].map(
          ([operation, times]) => `${operation} ${median(times.map(([at]) => at)).toFixed(0)}→${median(times.map(([, answered]) => answered)).toFixed(0)}`,
        );
        if (calls.length > 0) console.log(`${keyLabel}, ${label}: host calls after the key, median ms from the key (start→answer): ${calls.join(', ')}`);
        console.log(
          `${keyLabel} → next photo drawn, ${label}: median ${median(drawn).toFixed(0)} ms, 90th percentile ${percentile(drawn, 0.9).toFixed(0)} ms ` +
            `(${drawn.length} steps, ${pause} ms on each photo first, ${whilePreparing} of them with the background at work); ` +
            `stalls over 50 ms: ${stalls.length}, longest ${stalls.length ? Math.max(...stalls).toFixed(0) : 0} ms`,
        );
      }
      if (baseline) {
        const ratio = medians.get('this build') / medians.get('baseline');
        console.log(`${keyLabel} → next photo drawn: this build ÷ baseline = ${ratio.toFixed(2)} (target ≤ 1.2)`);
      }
    }
  }
} finally {
  await xvfb.stop();
  await folder.remove();
}
