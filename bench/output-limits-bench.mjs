// Prints what the print sheet and the file-size limit cost in the host, on the labelled portraits:
// a 10 × 15 cm sheet of a 35 × 45 mm photo at 600 dpi rendered from the output's bytes and written
// atomically; and the search for the highest quality under a cap on a 600 × 800 output, against one
// encode of the same pixels at quality 92 timed in turn with it, for caps of 85 %, 60 % and 40 % of
// the file at quality 92. Medians of several runs.
//
//   node bench/output-limits-bench.mjs [runs]     (after a build with -DBUILD_TESTING=ON)

import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';

const runs = Number(process.argv[2] ?? 9);
const buildDir = resolve(process.env.SNIPWELL_BUILD_DIR ?? join(import.meta.dirname, '..', 'build'));
const portraits = resolve(import.meta.dirname, '../../shared/portraits');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(1)} ms`;

const scratch = await mkdtemp(join(tmpdir(), 'snipwell-limits-bench-'));
try {
  const { stdout } = await promisify(execFile)(join(buildDir, 'output-limits-bench'), [portraits, String(runs), scratch], {
    maxBuffer: 1 << 26,
  });
  const report = JSON.parse(stdout);

  const { sheet } = report;
  console.log(
    `print sheet, 10 × 15 cm at 600 dpi (2362 × 3543, six 827 × 1063 copies of ${sheet.photo}), rendered and written: ` +
      `median ${ms(median(sheet.ms))} of ${runs} (${sheet.ms.map((v) => v.toFixed(0)).join(', ')}); ${(sheet.bytes / 1e6).toFixed(2)} MB`,
  );

  console.log(`\nsize search on 600 × 800 outputs (${new Set(report.searches.map((s) => s.photo)).size} portraits, set quality 92):`);
  console.log('cap    portraits  one encode  search   search ÷ encode (median, worst)  encodes (median, most)  quality found (median)');
  for (const share of [0.85, 0.6, 0.4]) {
    const cases = report.searches.filter((s) => s.share === share);
    if (cases.length === 0) continue;
    const ratios = cases.map((s) => median(s.searchMs) / median(s.encodeMs));
    const encodes = cases.map((s) => s.encodes);
    console.log(
      `${String(Math.round(share * 100)).padStart(3)} %  ${String(cases.length).padStart(9)}  ` +
        `${ms(median(cases.map((s) => median(s.encodeMs)))).padStart(10)}  ${ms(median(cases.map((s) => median(s.searchMs)))).padStart(7)}  ` +
        `${median(ratios).toFixed(2).padStart(15)}, ${Math.max(...ratios).toFixed(2).padEnd(16)}  ` +
        `${String(median(encodes)).padStart(14)}, ${String(Math.max(...encodes)).padEnd(7)}  ${median(cases.map((s) => s.quality))}`,
    );
  }
} finally {
  await rm(scratch, { recursive: true, force: true });
}
