// Times what evening out the crown's sample costs an analysis, in Node's V8 (Chromium's engine):
// measuring the face's luma on a crown sample of the analysis's size, and, for a face far too
// dark, making the curve and applying it, as medians over many runs. Making the new bitmap from
// the evened pixels is left out: it needs a page (bench/photo-checks.mjs times whole analyses).
//
//   node bench/crown-exposure.mjs [--runs=200]

import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';
import { loadPageModules } from './pageModules.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const runsArg = process.argv.find((arg) => arg.startsWith('--runs='));
const runs = runsArg ? Number(runsArg.split('=')[1]) : 200;

const [{ applyCurve, exposureCurve, faceMeanLuma }] = await loadPageModules('analysis/crownExposure.ts');

// A crown sample of the analysis's size (384 on the longer side) with a face of a usual size in it.
const width = 384;
const height = 288;
const data = new Uint8ClampedArray(width * height * 4);
for (let i = 0; i < data.length; i++) data[i] = (i * 2654435761) >>> 24;
const pixels = { data, width, height };
const face = { centerX: 192, eyeLineY: 150, chinY: 250, faceTopY: 110, width: 96 };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function timeOf(work) {
  for (let i = 0; i < 20; i++) work();
  const times = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    work();
    times.push(performance.now() - start);
  }
  return median(times);
}

const measure = timeOf(() => faceMeanLuma(pixels, face));
const curve = timeOf(() => exposureCurve(40));
const apply = timeOf(() => applyCurve(pixels, exposureCurve(40)));
console.log(`crown sample ${width} × ${height}, face ${face.width} × ${face.chinY - face.eyeLineY}, medians of ${runs} runs, ms:`);
console.log('| face luma (every analysis) | curve | curve + applied (a far-off face) | total, far-off face |');
console.log('|---|---|---|---|');
console.log(`| ${measure.toFixed(3)} | ${curve.toFixed(3)} | ${apply.toFixed(3)} | ${(measure + apply).toFixed(3)} |`);
