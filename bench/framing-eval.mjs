// Measures the proposed crops against hand labels: runs the real analyzePhoto on the labelled
// portraits and their variants, in headless Chromium and in WebKitGTK (the app's engine), and
// compares each crop with the crop the tool's own framing rule and clamp give for the labelled
// crown, chin and pupils. Errors are the crop's top edge, bottom edge and centre x against that
// reference, as % of the reference crop's height; a photo passes when all three are within 2 %.
//
//   node bench/framing-eval.mjs [--family=base,turn10] [--engine=chromium|webkitgtk|both]
//                               [--photos=c01,c17] [--quiet] [--dump=FILE.json]
//
// Beside the errors it counts the analysis's doubts: a photo is sure when it has none, and a sure
// photo outside 2 % is a silent miss, which a batch saved unseen would keep. --dump writes each
// photo's errors, doubts and face facts per engine, for setting the doubts' thresholds.
//
// The variants are made into build/portrait-variants by scripts/make-portrait-variants.mjs when
// that folder lacks a family asked for. Which pass found the face is read from what the harness
// reports: "landmarks" (the whole working copy), "window/tile" (the person-window search ran and
// found windows, then a window or the tile pass found the face; the harness does not tell which),
// "tiles" (no person windows, so the tile pass), or "none" (the centred default crop).

import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildHarness, openHarness } from '../e2e/analysisHarness.mjs';
import { families, makePortraitVariants } from '../scripts/make-portrait-variants.mjs';
import { openWebKitHarness } from './webkitHarness.mjs';
import { aspect, loadPageModules, quantile, referenceCrop as referenceCropOf } from './pageModules.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const variantDir = path.join(repoRoot, 'build', 'portrait-variants');
const passLimit = 2;
const wideLimit = 3;

const options = Object.fromEntries(
  process.argv.slice(2).map((arg) => {
    const [key, value] = arg.replace(/^--/, '').split('=');
    return [key, value ?? true];
  }),
);
const chosenFamilies = options.family ? String(options.family).split(',') : families;
const engines = options.engine && options.engine !== 'both' ? [String(options.engine)] : ['chromium', 'webkitgtk'];
const onlyPhotos = options.photos ? String(options.photos).split(',') : null;
for (const family of chosenFamilies) if (!families.includes(family)) throw new Error(`unknown family ${family}`);
for (const engine of engines) if (!['chromium', 'webkitgtk'].includes(engine)) throw new Error(`unknown engine ${engine}`);

const [framing] = await loadPageModules('analysis/framing.ts');

const referenceCrop = (label) => referenceCropOf(framing, label);

/** Top, bottom and centre-x error of a crop against the reference, in % of the reference height. */
function cropErrors(crop, reference) {
  const percent = (value) => (100 * value) / reference.height;
  return {
    top: percent(crop.y - reference.y),
    bottom: percent(crop.y + crop.height - (reference.y + reference.height)),
    centerX: percent(crop.x + crop.width / 2 - (reference.x + reference.width / 2)),
  };
}

/**
 * Whether the reference crop is held at the photo's top edge: the crown then lies less than the
 * margin below the top, and a crown error cannot show as a top error.
 */
function topClamped(label) {
  const reference = referenceCrop(label);
  return reference.y <= 0 && label.crown.y - framing.crownMargin * reference.height < 0;
}

const worstOf = (errors) => Math.max(Math.abs(errors.top), Math.abs(errors.bottom), Math.abs(errors.centerX));

function pathOf(result) {
  if (!result.faceFound) return 'none';
  if (!result.windowSearch) return 'landmarks';
  return result.windows === null ? 'tiles' : 'window/tile';
}

// The variants: made once, again only for the families the folder lacks.
const labelsFile = path.join(variantDir, 'labels.json');
let labels = await fs.readFile(labelsFile, 'utf8').then(JSON.parse, () => ({}));
const present = new Set(Object.values(labels).map((label) => label.family));
const missing = chosenFamilies.filter((family) => !present.has(family));
if (missing.length) labels = await makePortraitVariants(variantDir, missing);

const names = Object.keys(labels)
  .filter((name) => chosenFamilies.includes(labels[name].family))
  .filter((name) => onlyPhotos === null || onlyPhotos.includes(path.parse(labels[name].source).name))
  .sort((a, b) => chosenFamilies.indexOf(labels[a].family) - chosenFamilies.indexOf(labels[b].family) || a.localeCompare(b));

await buildHarness();
const start = Date.now();

/** Analyses every photo in one engine; the engines run side by side. */
async function runEngine(engine) {
  const harness = engine === 'webkitgtk' ? await openWebKitHarness(variantDir) : await openHarness(variantDir);
  try {
    const { setup } = harness;
    if (setup.faceModels !== 'ok' || setup.segmenter !== 'ok') throw new Error(`${engine} model set-up: ${JSON.stringify(setup)}`);
    const results = new Map();
    for (const name of names) {
      const seen = await harness.analyze(name, { width: 600, height: 600 / aspect });
      const label = labels[name];
      if (seen.width !== label.width || seen.height !== label.height) {
        throw new Error(`${engine} decoded ${name} as ${seen.width}×${seen.height}, labels say ${label.width}×${label.height}`);
      }
      const errors = cropErrors(seen.crop, referenceCrop(label));
      results.set(name, { crop: seen.crop, errors, worst: worstOf(errors), path: pathOf(seen), doubts: seen.doubts ?? [], faces: seen.faces });
    }
    return results;
  } finally {
    await harness.close();
  }
}

const byEngine = Object.fromEntries(await Promise.all(engines.map(async (engine) => [engine, await runEngine(engine)])));
const seconds = (Date.now() - start) / 1000;

const fmt = (value) => ' ' + (Number.isFinite(value) ? value.toFixed(1).padStart(6) : '     -');
if (!options.quiet) {
  console.log('Per photo: crop error against the labels, % of the reference crop height (top, bottom, centre x); * = within 2 %');
  console.log(['photo'.padEnd(22), ...engines.map((e) => `${e.padEnd(11)}   top bottom centre  path`.padEnd(44))].join(''));
  for (const name of names) {
    const cells = engines.map((engine) => {
      const r = byEngine[engine].get(name);
      const mark = r.worst <= passLimit ? '*' : ' ';
      return `${mark.padEnd(11)}${fmt(r.errors.top)}${fmt(r.errors.bottom)}${fmt(r.errors.centerX)}  ${r.path}`.padEnd(47);
    });
    console.log([name.padEnd(22), ...cells, topClamped(labels[name]) ? 'top-clamped' : ''].join(''));
  }
  console.log('');
}

/** Largest difference between the engines' crops on one photo, as % of the Chromium crop's height. */
function engineDifference(name) {
  const a = byEngine.chromium.get(name).crop;
  const b = byEngine.webkitgtk.get(name).crop;
  return (100 * Math.max(Math.abs(a.x - b.x), Math.abs(a.y - b.y), Math.abs(a.width - b.width), Math.abs(a.height - b.height))) / a.height;
}

console.log(`Per family (error = worst of top, bottom and centre x, % of the reference crop height; pass = within ${passLimit} %)`);
const header = ['family'.padEnd(10), 'n'.padStart(4), 'top-clamped'.padStart(12)];
for (const engine of engines) header.push(`${engine}: pass`.padStart(17), '≤3 %'.padStart(6), 'median'.padStart(7), 'p90'.padStart(7), 'top~'.padStart(7), 'bot~'.padStart(7), 'cx~'.padStart(7), ' paths'.padEnd(34));
if (engines.length === 2) header.push('engines Δmax'.padStart(13));
console.log(header.join(''));
for (const family of chosenFamilies) {
  const inFamily = names.filter((name) => labels[name].family === family);
  if (inFamily.length === 0) continue;
  const row = [family.padEnd(10), String(inFamily.length).padStart(4), String(inFamily.filter((name) => topClamped(labels[name])).length).padStart(12)];
  for (const engine of engines) {
    const results = inFamily.map((name) => byEngine[engine].get(name));
    const passed = results.filter((r) => r.worst <= passLimit).length;
    // A turned head is held to a wider limit.
    const passedWide = results.filter((r) => r.worst <= wideLimit).length;
    const counts = {};
    for (const r of results) counts[r.path] = (counts[r.path] ?? 0) + 1;
    row.push(
      `${passed}/${results.length} ${((100 * passed) / results.length).toFixed(0).padStart(3)}%`.padStart(17),
      String(passedWide).padStart(6),
      fmt(quantile(results.map((r) => r.worst), 0.5)),
      fmt(quantile(results.map((r) => r.worst), 0.9)),
      fmt(quantile(results.map((r) => r.errors.top), 0.5)),
      fmt(quantile(results.map((r) => r.errors.bottom), 0.5)),
      fmt(quantile(results.map((r) => r.errors.centerX), 0.5)),
      ` ${Object.entries(counts).map(([p, n]) => `${p} ${n}`).join(', ')}`.padEnd(34),
    );
  }
  if (engines.length === 2) {
    const differences = inFamily.map((name) => ({ name, value: engineDifference(name) }));
    const largest = differences.reduce((a, b) => (b.value > a.value ? b : a));
    row.push(`${largest.value.toFixed(2)} (${largest.name.replace(`${family}-`, '')})`.padStart(13));
  }
  console.log(row.join(''));
}
console.log('top-clamped: photos whose reference crop is held at the photo\'s top edge, where a crown error cannot show');
console.log('top~, bot~, cx~: signed medians (negative: the crop edge or centre lies above or left of the reference)');
console.log('');

/**
 * The families whose variants are the same picture with only its light, compression, size or
 * orientation tag changed. The small family puts the portrait on a large canvas instead, where only
 * the search for small faces finds it, which is always doubted: it is counted beside them apart.
 */
const plainChanges = ['upscaled', 'exif3', 'exif6', 'exif8', 'dark', 'bright', 'q40'];
const share = (part, whole) => (whole === 0 ? '   -' : `${((100 * part) / whole).toFixed(0).padStart(3)}%`);

/** Within or outside 2 % against sure or doubtful, over some photos of one engine. */
function doubtCounts(engine, inSet) {
  const counts = { withinSure: 0, withinDoubtful: 0, outsideSure: 0, outsideDoubtful: 0 };
  for (const name of inSet) {
    const r = byEngine[engine].get(name);
    const sure = r.doubts.length === 0;
    const within = r.worst <= passLimit;
    counts[`${within ? 'within' : 'outside'}${sure ? 'Sure' : 'Doubtful'}`]++;
  }
  return counts;
}

console.log(`Doubts (sure = no doubt; a sure photo outside ${passLimit} % is a silent miss)`);
const doubtHeader = ['set'.padEnd(15), 'n'.padStart(4)];
for (const engine of engines) doubtHeader.push(`${engine}: in+sure`.padStart(20), 'in+doubt'.padStart(9), 'out+sure'.padStart(9), 'out+doubt'.padStart(10), 'sure'.padStart(6));
console.log(doubtHeader.join(''));
const doubtSets = [
  ...chosenFamilies.map((family) => [family, names.filter((name) => labels[name].family === family)]),
  ['plain changes', names.filter((name) => plainChanges.includes(labels[name].family))],
  ['plain + small', names.filter((name) => [...plainChanges, 'small'].includes(labels[name].family))],
  ['all', names],
];
for (const [title, inSet] of doubtSets) {
  if (inSet.length === 0) continue;
  const row = [title.padEnd(15), String(inSet.length).padStart(4)];
  for (const engine of engines) {
    const c = doubtCounts(engine, inSet);
    row.push(String(c.withinSure).padStart(20), String(c.withinDoubtful).padStart(9), String(c.outsideSure).padStart(9), String(c.outsideDoubtful).padStart(10), share(c.withinSure + c.outsideSure, inSet.length).padStart(6));
  }
  console.log(row.join(''));
}
console.log(`plain changes: ${plainChanges.join(', ')} (light, compression, size, orientation tag)`);

const silent = engines.flatMap((engine) => names.filter((name) => {
  const r = byEngine[engine].get(name);
  return r.doubts.length === 0 && r.worst > passLimit;
}).map((name) => `${engine} ${name} ${byEngine[engine].get(name).worst.toFixed(1)} %`));
console.log(silent.length === 0 ? 'silent misses: none' : `silent misses: ${silent.join(', ')}`);

/** How often each doubt was raised, by its words without the figures. */
for (const engine of engines) {
  const reasons = {};
  for (const name of names) for (const doubt of byEngine[engine].get(name).doubts) {
    const kind = doubt.replace(/-?[0-9]+(\.[0-9]+)?/g, '#');
    reasons[kind] = (reasons[kind] ?? 0) + 1;
  }
  console.log(`${engine} doubts raised: ${Object.entries(reasons).sort((a, b) => b[1] - a[1]).map(([kind, n]) => `${n} × "${kind}"`).join('; ') || 'none'}`);
}

if (options.dump) {
  const dump = Object.fromEntries(engines.map((engine) => [engine, Object.fromEntries(names.map((name) => {
    const { crop, errors, worst, path: found, doubts, faces } = byEngine[engine].get(name);
    return [name, { family: labels[name].family, crop, errors, worst, path: found, doubts, faces }];
  }))]));
  await fs.writeFile(String(options.dump), JSON.stringify(dump));
}
console.log(`${names.length} photos, ${engines.join(' and ')}, ${seconds.toFixed(0)} s`);
