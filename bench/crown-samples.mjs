// The crown trace studied away from the page. With --record, runs the real analysis in headless
// Chromium on the labelled portraits and their variants and keeps, per photo, what the crown trace
// read: the crown window's sample as the segmenter saw it, its category mask, the segmenter's
// person confidence on the same sample, the face in the sample's pixels and the crown the analysis
// chose. Without it, reads those records back and runs the worktree's `crownLineInMask` on each
// mask (the sample's pixels passed too, for a reading that looks at the picture), and prints the
// crown's signed error against the labels before (as recorded) and after (as the code reads it
// now), per family: median and p90 of the signed and absolute error, in pixels of the photo and
// in % of the reference crop's height; and the crops framed on either crown, counted within 2 %
// of the labels' crop as bench/framing-eval.mjs counts them (turn20 also at 3 %), with every photo
// that crosses a limit. A candidate rule is tried in seconds, then confirmed by framing-eval.
//
//   node bench/crown-samples.mjs --record [--family=base,turn10] [--photos=c38]
//   node bench/crown-samples.mjs [--family=...] [--photos=c38] [--list]
//
// The records go to build/crown-samples (about 1 MB a photo). Only a crown the analysis traced
// moves with the mask's reading; an estimated one stays as recorded (the framing's own choice
// between the two is made again on the new line). --list prints every photo whose crown moved by
// more than a quarter pixel.

import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { aspect, loadPageModules, quantile, referenceCrop } from './pageModules.mjs';
import { buildHarness, openHarness } from '../e2e/analysisHarness.mjs';
import { families, makePortraitVariants } from '../scripts/make-portrait-variants.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const variantDir = path.join(repoRoot, 'build', 'portrait-variants');
const recordDir = path.join(repoRoot, 'build', 'crown-samples');
const passLimit = 2;
/** A head turned 20° is held to a wider limit. */
const wideLimit = 3;
const wideFamilies = ['turn20'];

const options = Object.fromEntries(
  process.argv.slice(2).map((arg) => {
    const [key, value] = arg.replace(/^--/, '').split('=');
    return [key, value ?? true];
  }),
);
const chosenFamilies = options.family ? String(options.family).split(',') : families;
const onlyPhotos = options.photos ? String(options.photos).split(',') : null;

const labelsFile = path.join(variantDir, 'labels.json');
let labels = await fs.readFile(labelsFile, 'utf8').then(JSON.parse, () => ({}));
const present = new Set(Object.values(labels).map((label) => label.family));
const missing = chosenFamilies.filter((family) => !present.has(family));
if (missing.length) labels = await makePortraitVariants(variantDir, missing);
const names = Object.keys(labels)
  .filter((name) => chosenFamilies.includes(labels[name].family))
  .filter((name) => onlyPhotos === null || onlyPhotos.includes(path.parse(labels[name].source).name))
  .sort();

async function record() {
  await fs.mkdir(recordDir, { recursive: true });
  await buildHarness();
  const harness = await openHarness(variantDir);
  try {
    await harness.page.evaluate(() => window.loadCrownSamples());
    for (const name of names) {
      const read = await harness.page.evaluate((n) => window.crownSamples.read(n), name);
      await fs.writeFile(path.join(recordDir, `${name}.json`), JSON.stringify({ name, label: labels[name], ...read }));
    }
  } finally {
    await harness.close();
  }
  console.log(`${names.length} photos recorded in ${path.relative(repoRoot, recordDir)}`);
}

/** Worst of the crop's top, bottom and centre-x error against the reference, in % of its height. */
function worstError(crop, reference) {
  const top = crop.y - reference.y;
  const bottom = crop.y + crop.height - (reference.y + reference.height);
  const centreX = crop.x + crop.width / 2 - (reference.x + reference.width / 2);
  return (100 * Math.max(Math.abs(top), Math.abs(bottom), Math.abs(centreX))) / reference.height;
}

/** Photos within 2 %, or 3 % in the families held to the wider limit. */
function wideWithin(rows, key) {
  return rows.filter((row) => row[key] <= (wideFamilies.includes(row.family) ? wideLimit : passLimit)).length;
}

async function evaluate() {
  const [segmentation, framing] = await loadPageModules('analysis/segmentation.ts', 'analysis/framing.ts');
  const { crownLineInMask } = segmentation;
  const bytes = (text) => new Uint8Array(Buffer.from(text, 'base64'));
  const rows = [];
  for (const name of names) {
    const saved = await fs.readFile(path.join(recordDir, `${name}.json`), 'utf8').then(JSON.parse, () => null);
    if (saved === null) throw new Error(`no record of ${name}: run with --record first`);
    if (saved.faces === undefined) throw new Error(`the record of ${name} is older than this script: record again`);
    if (saved.faces === null) continue;
    const { sample, label, faces } = saved;
    let trace = faces.crown.trace;
    if (sample?.mask) {
      const pixels = { data: new Uint8ClampedArray(bytes(sample.rgba)), width: sample.width, height: sample.height };
      const line = crownLineInMask(bytes(sample.mask.labels), sample.mask.width, sample.mask.height, sample.width, sample.height, sample.face, pixels);
      // From the sample's rows to the photo's: through the crown window in the working copy.
      const ky = sample.height / sample.window.height;
      trace = line === null ? null : (sample.window.y + line / ky) * (1 / saved.scale);
    }
    const framed = (line) => ({
      crown: framing.chooseCrown(faces.geometry, line).y,
      crop: framing.frameFace(faces.geometry, line, aspect, saved.imageWidth, saved.imageHeight, framing.idCardHead),
    });
    const before = framed(faces.crown.trace);
    const after = framed(trace);
    if (Math.abs(before.crown - faces.crown.y) > 1e-9 || worstError(before.crop, saved.crop) > 1e-9) {
      throw new Error(`${name}: the recorded crop is not framed again alike; the framing has changed since the record`);
    }
    const reference = referenceCrop(framing, label);
    rows.push({
      name,
      family: label.family,
      before: before.crown - label.crown.y,
      after: after.crown - label.crown.y,
      height: reference.height,
      worstBefore: worstError(before.crop, reference),
      worstAfter: worstError(after.crop, reference),
    });
  }

  const fmt = (value) => (Number.isFinite(value) ? value.toFixed(2) : '-').padStart(7);
  console.log('Crown error against the labels (positive: below the labelled crown); before = as recorded, after = as read now');
  console.log(
    `${'family'.padEnd(10)}${'n'.padStart(4)}${'px median'.padStart(15)}${'|px| p90'.padStart(15)}${'% median'.padStart(15)}${'|%| p90'.padStart(15)}  better worse`,
  );
  console.log(`${''.padEnd(14)}${'  before  after'.repeat(4)}${''.padEnd(14)}   within 2 %  (turn20 at 3 %)`);
  for (const family of [...chosenFamilies, 'all']) {
    const inSet = rows.filter((row) => family === 'all' || row.family === family);
    if (inSet.length === 0) continue;
    const px = (key) => inSet.map((row) => row[key]);
    const percent = (key) => inSet.map((row) => (100 * row[key]) / row.height);
    const abs = (values) => values.map(Math.abs);
    const within = (key, limit) => inSet.filter((row) => row[key] <= limit).length;
    const better = inSet.filter((row) => Math.abs(row.after) < Math.abs(row.before) - 0.25).length;
    const worse = inSet.filter((row) => Math.abs(row.after) > Math.abs(row.before) + 0.25).length;
    console.log(
      [
        family.padEnd(10),
        String(inSet.length).padStart(4),
        ' ',
        fmt(quantile(px('before'), 0.5)),
        fmt(quantile(px('after'), 0.5)),
        ' ',
        fmt(quantile(abs(px('before')), 0.9)),
        fmt(quantile(abs(px('after')), 0.9)),
        ' ',
        fmt(quantile(percent('before'), 0.5)),
        fmt(quantile(percent('after'), 0.5)),
        ' ',
        fmt(quantile(abs(percent('before')), 0.9)),
        fmt(quantile(abs(percent('after')), 0.9)),
        String(better).padStart(8),
        String(worse).padStart(6),
        `${within('worstBefore', passLimit)} → ${within('worstAfter', passLimit)}`.padStart(11),
        family === 'all' || wideFamilies.includes(family) ? `${wideWithin(inSet, 'worstBefore')} → ${wideWithin(inSet, 'worstAfter')}`.padStart(11) : '',
      ].join(''),
    );
  }
  for (const row of rows) {
    const limit = wideFamilies.includes(row.family) ? wideLimit : passLimit;
    for (const edge of new Set([passLimit, limit])) {
      if (row.worstBefore <= edge !== row.worstAfter <= edge) {
        console.log(`crosses ${edge} %: ${row.name} ${row.worstBefore.toFixed(2)} → ${row.worstAfter.toFixed(2)} % (crown ${row.before.toFixed(1)} → ${row.after.toFixed(1)} px)`);
      }
    }
  }
  if (options.list) {
    for (const row of rows) {
      if (Math.abs(row.after - row.before) > 0.25) console.log(`${row.name.padEnd(22)} ${row.before.toFixed(2)} → ${row.after.toFixed(2)} px`);
    }
  }
}

if (options.record) await record();
else await evaluate();
