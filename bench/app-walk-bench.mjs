// Prints how the real app behaves over a long batch of 12-megapixel photos: the time from
// ArrowRight to the next photo on screen, and the peak memory (proportional set size) of the
// app's whole process tree per stretch of the walk, which must not grow with the photos shown.
//
//   node bench/app-walk-bench.mjs [photos] [pause ms]     (after scripts/setup.sh --tests)
//
// With a pause, each press waits that long on the photo first, so the look-ahead has finished:
// the step then measures a look-ahead hit.

import { execFile } from 'node:child_process';
import { link, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { graceSource } from '../e2e/analysisPhotos.mjs';
import { DriverSession, freePort, launchApp, pressKeys, startXvfb, temporaryFolder } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { treeMemory } from './processMemory.mjs';

const count = Number(process.argv[2] ?? 100);
const pause = Number(process.argv[3] ?? 0);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-walk-');
let app;
let driver;
try {
  const photos = join(folder.path, 'photos');
  const output = join(folder.path, 'out');
  await mkdir(photos);
  await mkdir(output);
  const original = join(folder.path, 'portrait.jpg');
  await promisify(execFile)('convert', [graceSource, '-resize', '12000000@', '-quality', '92', original]);
  for (let i = 1; i <= count; i++) await link(original, join(photos, `Person ${i} ${1000 + i}.jpg`));
  const configHome = join(folder.path, 'config');
  await mkdir(join(configHome, 'dev.orlenby.snipwell'), { recursive: true });
  await writeFile(
    join(configHome, 'dev.orlenby.snipwell', 'settings.json'),
    JSON.stringify({ settings: { destinationDir: output } }),
  );

  const inspectorPort = await freePort();
  app = launchApp({ display: xvfb.display, configHome, cacheHome: join(folder.path, 'cache'), inspectorPort });
  driver = await DriverSession.start(inspectorPort);
  await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
  const onScreen = (position) =>
    driver.waitFor(
      `return document.querySelector('canvas') !== null && document.body.innerText.includes(${JSON.stringify(`${position} / ${count}`)})`,
      { interval: 10, timeout: 60000 },
    );
  await onScreen(1);

  let peak = 0;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, await treeMemory(app.process.pid));
      await new Promise((done) => setTimeout(done, 100));
    }
  })();
  const stretches = [10, 25, 50, 75, 100, 150, 200, 300, count].filter((n, i, all) => n <= count && all.indexOf(n) === i);
  const steps = [];
  const peaks = [];
  for (let position = 2; position <= count; position++) {
    if (pause > 0) await new Promise((done) => setTimeout(done, pause));
    const start = Date.now();
    await pressKeys(xvfb.display, 'Snipwell', 'Right');
    await onScreen(position);
    steps.push(Date.now() - start);
    if (stretches.includes(position)) {
      peaks.push(`${position}: ${peak.toFixed(0)} MiB`);
      peak = 0;
    }
  }
  sampling = false;
  await sampler;
  console.log(`photos: ${count} × 12 MP JPEG`);
  console.log(
    `ArrowRight to the next photo on screen${pause > 0 ? ` after ${pause} ms on each` : ''}: median ${median(steps)} ms (includes ~100 ms of key input)`,
  );
  console.log(`peak memory of the app's process tree, by stretch ending at photo: ${peaks.join(', ')}`);
} finally {
  await driver?.stop();
  if (app && app.process.exitCode === null) {
    app.process.kill('SIGTERM');
    await app.exited;
  }
  await xvfb.stop();
  await folder.remove();
}
