// Prints how the cropping workflow performs on a folder of 12-megapixel photos in headless
// Chromium on the stand-in host, with the real models:
// - the time from Save to the next photo drawn, when the user waited 2 s on the photo (the
//   look-ahead has finished) and when Save came as soon as the photo appeared;
// - the time of rendering the JPEG and of writing it through the host (the stand-in host renders
//   with ImageMagick; bench/output-quality.mjs times the real host's render);
// - the peak memory of the browser's process tree while ArrowRight walks 100 photos, per stretch
//   of the walk, which must stay flat however many photos were shown.
//
//   node bench/photo-bench.mjs [saves per case] [photos walked]
//
// Needs a fresh page build (npx vite build). Chromium is driven over a bare DevTools pipe rather
// than through Playwright: Playwright's network tracking makes the page keep a copy of every
// response body, each photo's file included, which would show up as growth per photo.

import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { chromiumArgs, makeFolder, writeSettingsFile } from '../e2e/browser.mjs';
import { startTestHost } from '../e2e/testHost.mjs';
import { astronautSource, graceSource } from '../e2e/analysisPhotos.mjs';
import { treeMemory } from './processMemory.mjs';

const run = promisify(execFile);
const savesPerCase = Number(process.argv[2] ?? 6);
const walkLength = Number(process.argv[3] ?? 100);

/** Chromium with its DevTools protocol on file descriptors 3 and 4, attached to its one page. */
async function launchChromium(profileDir) {
  const child = spawn(
    '/usr/bin/chromium',
    [...chromiumArgs, '--headless', '--window-size=1100,800', `--user-data-dir=${profileDir}`, '--remote-debugging-pipe', 'about:blank'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] },
  );
  const pending = new Map();
  let nextId = 1;
  let received = Buffer.alloc(0);
  child.stdio[4].on('data', (chunk) => {
    received = Buffer.concat([received, chunk]);
    for (let end = received.indexOf(0); end >= 0; end = received.indexOf(0)) {
      const message = JSON.parse(received.subarray(0, end).toString('utf8'));
      received = received.subarray(end + 1);
      const waiting = pending.get(message.id);
      if (!waiting) continue;
      pending.delete(message.id);
      if (message.error) waiting.reject(new Error(message.error.message));
      else waiting.resolve(message.result);
    }
  });
  const send = (method, params = {}, sessionId = undefined) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      child.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    });
  const { targetInfos } = await send('Target.getTargets');
  const target = targetInfos.find((info) => info.type === 'page');
  const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
  return {
    pid: child.pid,
    onPage: (method, params) => send(method, params, sessionId),
    /** Runs the function in the page with one argument and gives its (awaited) value. */
    async evaluate(fn, arg) {
      const { result, exceptionDetails } = await send(
        'Runtime.evaluate',
        { expression: `(${fn})(${JSON.stringify(arg)})`, awaitPromise: true, returnByValue: true },
        sessionId,
      );
      if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
      return result.value;
    },
    async close() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      await send('Browser.close').catch(() => {});
      await exited;
    },
  };
}

// Runs in the page: resolves once the selector matches an element holding the text.
function waitForText([selector, text]) {
  return new Promise((resolve) => {
    const poll = () => {
      if ([...document.querySelectorAll(selector)].some((element) => element.textContent.includes(text))) resolve(true);
      else setTimeout(poll, 50);
    };
    poll();
  });
}

/** Three different 12-megapixel photos: two portraits and a small person in a wide scene. */
async function makeSources(dir) {
  const sources = [path.join(dir, 'grace.jpg'), path.join(dir, 'astronaut.jpg'), path.join(dir, 'scene.jpg')];
  await Promise.all([
    run('convert', [graceSource, '-resize', '12000000@', '-quality', '92', sources[0]]),
    run('convert', [astronautSource, '-resize', '12000000@', '-quality', '92', sources[1]]),
    run('convert', [
      '-size', '4000x3000', 'xc:#9aa3ad', '(', graceSource, '-resize', '900x', ')',
      '-geometry', '+2500+1400', '-composite', '-quality', '92', sources[2],
    ]),
  ]);
  return sources;
}

/** A folder of `count` photos named p001.jpg … cycling through the sources (hard links). */
async function makeBatch(sources, count) {
  const dir = await makeFolder();
  for (let i = 0; i < count; i++) {
    await fs.link(sources[i % sources.length], path.join(dir, `p${String(i + 1).padStart(3, '0')}.jpg`));
  }
  return dir;
}

// Runs in the page before it loads: timestamps of the host calls that saving makes.
function recordHostCalls() {
  const plainFetch = window.fetch.bind(window);
  window.benchCalls = [];
  window.fetch = async (input, init) => {
    const url = String(input);
    const started = performance.now();
    const response = await plainFetch(input, init);
    window.benchCalls.push({ url, started, finished: performance.now() });
    return response;
  };
}

// Runs in the page: clicks Save (or presses a key) and resolves with the milliseconds until the
// header shows the next position and the crop view has drawn that photo.
function timeStep([action, nextPosition]) {
  return new Promise((resolve) => {
    const started = performance.now();
    const arrived = () =>
      document.querySelector('header .progress')?.textContent?.startsWith(`${nextPosition} /`) &&
      document.querySelector('.stage canvas') !== null;
    const poll = () => {
      // A frame after the crop view appeared, so that it has drawn.
      if (arrived()) requestAnimationFrame(() => resolve(performance.now() - started));
      else requestAnimationFrame(poll);
    };
    if (action === 'save') document.querySelector('footer .save').click();
    else window.dispatchEvent(new KeyboardEvent('keydown', { key: action }));
    requestAnimationFrame(poll);
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const describe = (values) =>
  `median ${median(values).toFixed(0)} ms, min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)} (n=${values.length})`;

const scratch = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-photo-bench-'));
const folders = [scratch];
try {
  const sources = await makeSources(scratch);
  for (const source of sources) console.log(`photo: ${(await run('identify', ['-format', '%wx%h %b', source])).stdout}`);
  const saveBatch = await makeBatch(sources, 2 * savesPerCase + 1);
  const walkBatch = await makeBatch(sources, walkLength);
  const destination = await makeFolder();
  const config = await makeFolder();
  folders.push(saveBatch, walkBatch, destination, config);
  await writeSettingsFile(config, { destinationDir: destination });

  const answers = [saveBatch, walkBatch];
  const host = await startTestHost({ configDir: config, pickFolder: async () => answers.shift() ?? null });
  const browser = await launchChromium(path.join(scratch, 'profile'));
  try {
    await browser.onPage('Page.enable');
    await browser.onPage('Page.addScriptToEvaluateOnNewDocument', { source: `(${recordHostCalls})()` });
    await browser.onPage('Page.navigate', { url: host.url });
    const photoOnScreen = async (position) => {
      await browser.evaluate(waitForText, ['header .progress', `${position} /`]);
      await browser.evaluate(waitForText, ['.stage', '']);
    };
    await photoOnScreen(1);
    console.log(`engine: ${await browser.evaluate(() => navigator.userAgent)}`);

    const waited = [];
    const atOnce = [];
    const render = [];
    const write = [];
    for (let position = 1; position <= 2 * savesPerCase; position++) {
      const patient = position % 2 === 1;
      if (patient) await new Promise((resolve) => setTimeout(resolve, 2000));
      await browser.evaluate(() => (window.benchCalls = []));
      const ms = await browser.evaluate(timeStep, ['save', position + 1]);
      (patient ? waited : atOnce).push(ms);
      const calls = await browser.evaluate(() => window.benchCalls);
      const exists = calls.find((call) => call.url.endsWith('/ipc/fileIdentity'));
      const written = calls.find((call) => call.url.endsWith('/ipc/writeFile'));
      render.push(written.started - exists.finished);
      write.push(written.finished - written.started);
    }
    console.log(`Save to next photo drawn, after waiting 2 s:       ${describe(waited)}`);
    console.log(`Save to next photo drawn, saved as soon as shown: ${describe(atOnce)}`);
    console.log(`render 600 x 800, quality 92 (stand-in host):     ${describe(render)}`);
    console.log(`write through the host:                           ${describe(write)}`);

    await browser.evaluate(() => document.querySelector('footer .save').click());
    await browser.evaluate(waitForText, ['button', 'Open another folder…']);
    await browser.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Open another folder…').click());
    await photoOnScreen(1);

    let peak = 0;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, await treeMemory(browser.pid));
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    })();
    const stretches = [10, 25, 50, 75, 100].filter((end) => end < walkLength);
    stretches.push(walkLength);
    const steps = [];
    console.log(`walk of ${walkLength} photos with ArrowRight, peak proportional memory of the browser's process tree:`);
    let from = 1;
    for (const end of stretches) {
      peak = await treeMemory(browser.pid);
      for (let position = Math.max(from, 2); position <= end; position++) {
        steps.push(await browser.evaluate(timeStep, ['ArrowRight', position]));
      }
      console.log(`  photos ${String(from).padStart(3)}–${String(end).padEnd(3)}  peak ${peak.toFixed(0)} MiB`);
      from = end + 1;
    }
    sampling = false;
    await sampler;
    console.log(`ArrowRight to next photo drawn during the walk:   ${describe(steps)}`);
  } finally {
    await browser.close();
    await host.close();
  }
} finally {
  for (const dir of folders) await fs.rm(dir, { recursive: true, force: true });
}
