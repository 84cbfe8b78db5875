// Prints how long the analysis takes on photos of 1, 12 and 24 megapixels, in headless Chromium
// or in WebKitGTK (the app's engine): the median of several runs for decoding, the working copy,
// the landmarker, the segmenter and the whole analyzePhoto, after one warm-up run whose times are
// printed too. Then the whole analysis of photos where the first pass finds no face: a plain
// picture and a photo of things (every pass runs, the tile pass last), and a 12 MP canvas with a
// face about 90 pixels wide (found by the tile pass).
//
//   node bench/analysis-bench.mjs [runs] [chromium|webkitgtk]

import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildHarness, openHarness } from '../e2e/analysisHarness.mjs';
import { coffeeSource, graceSource, graceTinyPlacement } from '../e2e/analysisPhotos.mjs';
import { openWebKitHarness } from './webkitHarness.mjs';

const run = promisify(execFile);
const runs = Number(process.argv[2] ?? 7);
const engine = process.argv[3] ?? 'chromium';
const megapixels = [1, 12, 24];

const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-bench-'));
try {
  for (const mp of megapixels) {
    await run('convert', [graceSource, '-resize', `${mp * 1_000_000}@`, '-quality', '92', path.join(dir, `${mp}mp.jpg`)]);
  }
  await run('convert', ['-size', '4000x3000', 'xc:#9aa3ad', '-quality', '92', path.join(dir, 'plain-12mp.jpg')]);
  await fs.copyFile(coffeeSource, path.join(dir, 'coffee.png'));
  await run('convert', [
    '-size', '3000x4000', 'xc:#d8d8d0', graceSource, '-geometry', `+${graceTinyPlacement.x}+${graceTinyPlacement.y}`,
    '-composite', '-quality', '92', path.join(dir, 'grace-tiny.jpg'),
  ]);
  await buildHarness();
  const harness = engine === 'webkitgtk' ? await openWebKitHarness(dir) : await openHarness(dir);
  try {
    const { seconds } = harness.setup;
    console.log(`engine: ${harness.userAgent ? await harness.userAgent() : await harness.page.evaluate(() => navigator.userAgent)}`);
    console.log(`model set-up: face models ${seconds.faceModels.toFixed(2)} s, segmenter ${seconds.segmenter.toFixed(2)} s`);
    const stages = ['decode', 'workingCopy', 'landmarker', 'segmenter', 'analyzePhoto'];
    const row = (label, values) => console.log([label.padEnd(22), ...stages.map((s) => values[s].toFixed(1).padStart(13))].join(''));
    console.log(['milliseconds'.padEnd(22), ...stages.map((s) => s.padStart(13))].join(''));
    for (const mp of megapixels) {
      const name = `${mp}mp.jpg`;
      const { stdout } = await run('identify', ['-format', '%wx%h', path.join(dir, name)]);
      const { first, medians } = await harness.benchmark(name, runs);
      row(`${mp} MP ${stdout} first`, first);
      row(`${mp} MP median of ${runs}`, medians);
    }
    for (const name of ['plain-12mp.jpg', 'coffee.png', 'grace-tiny.jpg']) {
      const { medians } = await harness.benchmark(name, runs);
      const { faceFound } = await harness.analyze(name);
      console.log(`${name.padEnd(16)} analyzePhoto median ${medians.analyzePhoto.toFixed(1)} ms (face found: ${faceFound})`);
    }
  } finally {
    await harness.close();
  }
} finally {
  await fs.rm(dir, { recursive: true, force: true });
}
