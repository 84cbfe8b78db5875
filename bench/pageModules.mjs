// For the benchmarks that run the tool's own rules in Node: page modules compiled from their
// TypeScript source, with the page modules they import, so a figure follows any change to a rule;
// and what the framing benchmarks share about the labelled portraits.

import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import ts from 'typescript';

const pageRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'page');

/** The page modules at `files` (paths under page/, e.g. 'analysis/framing.ts'), in that order. */
export async function loadPageModules(...files) {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-modules-'));
  const written = new Set();
  // Each relative import becomes a sibling .mjs file in the same layout under `dir`.
  const compile = async (file) => {
    if (written.has(file)) return;
    written.add(file);
    const { outputText } = ts.transpileModule(await fs.readFile(file, 'utf8'), {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, verbatimModuleSyntax: false },
    });
    const imports = [...outputText.matchAll(/from '(\.{1,2}\/[^']+)'/g)].map((match) => match[1]);
    const out = path.join(dir, path.relative(pageRoot, file)).replace(/\.ts$/, '.mjs');
    await fs.mkdir(path.dirname(out), { recursive: true });
    await fs.writeFile(out, outputText.replace(/from '(\.{1,2}\/[^']+)'/g, "from '$1.mjs'"));
    for (const specifier of imports) await compile(path.resolve(path.dirname(file), `${specifier}.ts`));
  };
  try {
    for (const file of files) await compile(path.join(pageRoot, file));
    const modules = [];
    for (const file of files) modules.push(await import(pathToFileURL(path.join(dir, file.replace(/\.ts$/, '.mjs'))).href));
    return modules;
  } finally {
    await fs.rm(dir, { recursive: true, force: true });
  }
}

/** The crop's aspect the framing benchmarks frame at (600 × 800). */
export const aspect = 0.75;

/** The crop the rule (`framing`, the page's framing module) gives for the labels: the labelled crown as the crown, centred between the pupils. */
export function referenceCrop(framing, label) {
  const face = {
    centerX: (label.leftPupil.x + label.rightPupil.x) / 2,
    eyeLineY: (label.leftPupil.y + label.rightPupil.y) / 2,
    chinY: label.chin.y,
    // Only the crown line is read when it is plausible; a face top at the crown keeps it so.
    faceTopY: label.crown.y,
    width: Math.hypot(label.leftPupil.x - label.rightPupil.x, label.leftPupil.y - label.rightPupil.y),
  };
  return framing.frameFace(face, label.crown.y, aspect, label.width, label.height, framing.idCardHead);
}

/** The q-quantile of `values`, interpolated; NaN for none. */
export function quantile(values, q) {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.min(low + 1, sorted.length - 1)] - sorted[low]) * (at - low);
}
