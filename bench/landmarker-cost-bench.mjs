// Prints what one landmarker call on the working copy is made of, in WebKitGTK (the app's engine)
// pinned to two cores: the call at the working size and at a half and a quarter of it (the models
// see the same 128 and 256 pixels, so the difference is the input's conversion), on a bitmap and
// on pixels, without the blendshapes and without the matrices too, and the bare WebGL upload and
// read-back of the working copy; and the call after another WebGL context's work, with and
// without a one-pixel read on its own context in a task before. Then whether a worker gets a
// WebGL2 context on an OffscreenCanvas (MediaPipe's image path needs one).
//
//   SNIPWELL_BENCH_CORES=2,3 node bench/landmarker-cost-bench.mjs [runs=15] [photos=c01,c17,c30]

import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { buildHarness } from '../e2e/analysisHarness.mjs';
import { openWebKitHarness } from './webkitHarness.mjs';

const run = promisify(execFile);
const runs = Number(process.argv[2] ?? 15);
const photos = (process.argv[3] ?? 'c01,c17,c30').split(',');
const cores = process.env.SNIPWELL_BENCH_CORES ?? '0,1';
const portraits = path.join(import.meta.dirname, '../tests/fixtures/portraits');

// The engine's processes inherit the pinning from this one.
await run('taskset', ['-cp', cores, String(process.pid)]);
const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-landmarker-'));
try {
  const files = await fs.readdir(portraits);
  for (const photo of photos) {
    const source = files.find((file) => file.startsWith(`${photo}.`));
    await run('convert', [path.join(portraits, source), '-resize', '12000000@', '-quality', '92', path.join(dir, `${photo}.jpg`)]);
  }
  await buildHarness();
  const harness = await openWebKitHarness(dir);
  try {
    await harness.execute('return window.loadLandmarkerCost()');
    console.log(`pinned to cores ${cores}; median ms of ${runs} runs each, the cases interleaved`);
    for (const photo of photos) {
      const figures = await harness.execute('return window.landmarkerCost.measure(...arguments)', `${photo}.jpg`, runs);
      console.log(`${photo} (${figures.faces} faces):`);
      for (const [key, ms] of Object.entries(figures)) if (key !== 'faces') console.log(`  ${key.padEnd(44)} ${ms.toFixed(1)}`);
    }
    console.log('worker contexts:', JSON.stringify(await harness.execute('return window.landmarkerCost.workerContexts()')));
  } finally {
    await harness.close();
  }
} finally {
  await fs.rm(dir, { recursive: true, force: true });
}
