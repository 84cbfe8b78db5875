// Runs the photo checks on the labelled portraits in a real engine, on the crop the tool's
// analysis proposes at the default output (600 × 800), and prints per portrait each check's value
// and verdict, a count of passes and failures per check, and what the checks cost on top of an
// analysis: the analysis timed with the checks and, in the same run, without them (no pixels
// read, no facts measured, no checks), and the landmarker timed without and with the
// transformation matrices that the analysis now always asks for, as medians over several runs.
//
//   node bench/photo-checks.mjs [--engine=chromium|webkitgtk] [--photos=c01,c17] [--runs=5]
//                               [--write=tests/fixtures/portraits/checks.md]
//                               [--dir=build/portrait-variants --family=dark]
//
// With --dir the photos of another folder are checked, such as the variants that
// scripts/make-portrait-variants.mjs makes (named FAMILY-c01.jpg; --family picks one family).

import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildHarness, openHarness } from '../e2e/analysisHarness.mjs';
import { openWebKitHarness } from './webkitHarness.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const defaultDir = path.join(repoRoot, 'tests', 'fixtures', 'portraits');
const output = { width: 600, height: 800 };

const options = Object.fromEntries(
  process.argv.slice(2).map((arg) => {
    const [key, value] = arg.replace(/^--/, '').split('=');
    return [key, value ?? true];
  }),
);
const engine = String(options.engine ?? 'chromium');
if (!['chromium', 'webkitgtk'].includes(engine)) throw new Error(`unknown engine ${engine}`);
const runs = Number(options.runs ?? 5);
const portraitDir = options.dir ? path.resolve(repoRoot, String(options.dir)) : defaultDir;
const family = options.family ? `${options.family}-` : '';
const photos = (await fs.readdir(portraitDir))
  .filter((name) => /^([a-z0-9]+-)?c\d+\.(jpg|png)$/.test(name) && name.startsWith(family))
  .filter((name) => !options.photos || String(options.photos).split(',').includes(name.replace(/\..*$/, '').replace(family, '')))
  .sort();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** A check's value as its advice states it. */
function shown(check) {
  const share = ['eyes-open', 'mouth-closed', 'one-face', 'bright-face', 'dark-face', 'light-background'];
  if (share.includes(check.kind)) return `${(100 * check.value).toFixed(check.kind === 'eyes-open' || check.kind === 'bright-face' ? 1 : 0)} %`;
  if (check.kind === 'face-brightness') return check.value.toFixed(2);
  return String(Math.round(check.value));
}

await buildHarness();
const harness = engine === 'webkitgtk' ? await openWebKitHarness(portraitDir) : await openHarness(portraitDir);
const call = (name) =>
  engine === 'webkitgtk'
    ? harness.execute('return window.checksHarness.check(...arguments)', name, output)
    : harness.page.evaluate(([n, o]) => window.checksHarness.check(n, o), [name, output]);
try {
  if (engine === 'webkitgtk') await harness.execute('return window.checksHarness.ready.then(() => true)');
  else await harness.page.evaluate(() => window.checksHarness.ready.then(() => true));

  const lines = [];
  const say = (line = '') => {
    lines.push(line);
    console.log(line);
  };
  const tally = new Map();
  const costs = { analyzePhoto: [], analyzeWithoutChecks: [], checks: [], landmarker: [], landmarkerWithMatrices: [], matrices: [], chinTexture: [] };
  const outcomes = [];
  for (const name of photos) {
    const outcome = await call(name);
    outcomes.push([name, outcome]);
    // Timings: the first run warms the engine up on the photo; the rest are kept.
    for (let run = 0; run < runs; run++) {
      const { timings } = await call(name);
      costs.analyzePhoto.push(timings.analyzePhoto);
      costs.analyzeWithoutChecks.push(timings.analyzeWithoutChecks);
      costs.checks.push(timings.analyzePhoto - timings.analyzeWithoutChecks);
      costs.landmarker.push(timings.landmarker);
      costs.landmarkerWithMatrices.push(timings.landmarkerWithMatrices);
      costs.matrices.push(timings.landmarkerWithMatrices - timings.landmarker);
      if (timings.chinTexture !== null) costs.chinTexture.push(timings.chinTexture);
    }
  }

  say(`# Photo checks on the labelled portraits`);
  say();
  say(`Made by \`node bench/photo-checks.mjs --engine=${engine}\`: each portrait analysed by the tool at the`);
  say(`default output of ${output.width} × ${output.height}, the checks run on the crop it proposed. ✗ marks a failed check.`);
  say();
  const kinds = [];
  for (const [, outcome] of outcomes) for (const check of outcome.checks) if (!kinds.includes(check.kind)) kinds.push(check.kind);
  say(`| photo | ${kinds.join(' | ')} |`);
  say(`|---|${kinds.map(() => '---').join('|')}|`);
  for (const [name, outcome] of outcomes) {
    const cells = kinds.map((kind) => {
      const check = outcome.checks.find((c) => c.kind === kind);
      if (!check) return '–';
      const count = tally.get(kind) ?? { passed: 0, failed: 0, failedOn: [] };
      if (check.passed) count.passed++;
      else {
        count.failed++;
        count.failedOn.push(name.replace(/\..*$/, ''));
      }
      tally.set(kind, count);
      return `${shown(check)}${check.passed ? '' : ' ✗'}`;
    });
    say(`| ${name} | ${cells.join(' | ')} |`);
  }
  say();
  say(`| check | passed | failed | failed on |`);
  say(`|---|---|---|---|`);
  for (const kind of kinds) {
    const count = tally.get(kind);
    say(`| ${kind} | ${count.passed} | ${count.failed} | ${count.failedOn.join(', ')} |`);
  }
  say();
  // The differences are taken within each run, then their median: the two analyses of a run see the
  // engine in the same state.
  const m = Object.fromEntries(Object.entries(costs).map(([key, values]) => [key, median(values)]));
  const added = m.checks + Math.max(0, m.matrices);
  say(`Cost in ${engine}, medians of ${runs} runs on each of ${photos.length} photos, in ms; "checks" is the`);
  say(`analysis with the checks less the same analysis without them, "matrices" the landmarker with`);
  say(`transformation matrices less the landmarker without, each taken within a run; "chin" the texture`);
  say(`at the chin that the doubts read, part of "checks", timed alone on the landmarker's mesh:`);
  say();
  say(`| analyzePhoto | without checks | checks | landmarker | with matrices | matrices | added | chin |`);
  say(`|---|---|---|---|---|---|---|---|`);
  const f = (value) => value.toFixed(2);
  say(`| ${f(m.analyzePhoto)} | ${f(m.analyzeWithoutChecks)} | ${f(m.checks)} | ${f(m.landmarker)} | ${f(m.landmarkerWithMatrices)} | ${f(m.matrices)} | ${f(added)} | ${f(m.chinTexture)} |`);
  if (options.debug) for (const [name, outcome] of outcomes) console.error(name, JSON.stringify({ facts: outcome.facts, crop: outcome.crop, checks: outcome.checks }));
  if (options.write) await fs.writeFile(path.resolve(repoRoot, String(options.write)), `${lines.join('\n')}\n`);
} finally {
  await harness.close();
}
