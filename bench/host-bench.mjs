// Prints figures of the native host, measured in the real app under Xvfb:
// binary size, start to page loaded, serving the WebAssembly module, and bridge round trips.
//
//   node bench/host-bench.mjs [runs]     (after scripts/setup.sh --tests)

import { stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import {
  DriverSession,
  appBinary,
  freePort,
  launchApp,
  startXvfb,
  temporaryFolder,
  waitUntil,
} from '../tests/app/appHarness.mjs';

const runs = Number(process.argv[2] ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-bench-');
try {
  const size = (await stat(appBinary)).size;
  console.log(`binary size: ${(size / 2 ** 20).toFixed(2)} MiB (${size} bytes)`);

  const loads = [];
  const startUps = [];
  let session;
  for (let i = 0; i < runs; i++) {
    const inspectorPort = await freePort();
    const configHome = join(folder.path, `config-${i}`);
    const app = launchApp({ display: xvfb.display, configHome, cacheHome: join(folder.path, 'cache'), inspectorPort });
    const driver = await DriverSession.start(inspectorPort);
    await driver.waitFor('return document.readyState === "complete"', { interval: 20 });
    const loadedAt = await driver.execute(
      'const n = performance.getEntriesByType("navigation")[0]; return performance.timeOrigin + n.loadEventEnd',
    );
    loads.push(loadedAt - app.startedAt);
    // The first-run screen follows once the settings are read and the three models are set up.
    await driver.waitFor('return document.body.innerText.includes("Destination folder")', { interval: 20, timeout: 60000 });
    startUps.push(Date.now() - app.startedAt);
    if (i < runs - 1) {
      app.process.kill('SIGTERM');
      await app.exited;
      await driver.stop();
    } else {
      session = { app, driver };
    }
  }
  console.log(`start to page loaded: median ${ms(median(loads))} of ${runs} (${loads.map((v) => v.toFixed(0)).join(', ')})`);
  console.log(`start to first-run screen (models set up): median ${ms(median(startUps))}`);

  const { driver, app } = session;
  const timeFetch = (script, ...args) =>
    driver.execute(
      `const body = ${script};
       const times = [];
       for (let i = 0; i < arguments[0]; i++) {
         const start = performance.now();
         await body(...arguments[1]);
         times.push(performance.now() - start);
       }
       return times;`,
      runs,
      args,
    );
  const wasm = await timeFetch(
    `async () => { const r = await fetch('/mediapipe/wasm/vision_wasm_internal.wasm'); return (await r.arrayBuffer()).byteLength; }`,
  );
  console.log(`serve the 11 MB WebAssembly module: median ${ms(median(wasm))}`);

  const smallCalls = await driver.execute(`
    const times = [];
    for (let i = 0; i < 50; i++) {
      const start = performance.now();
      await (await fetch('/ipc/joinPath', { method: 'POST', body: JSON.stringify({ parts: ['/a', 'b'] }) })).json();
      times.push(performance.now() - start);
    }
    return times;`);
  console.log(`bridge round trip, small call (joinPath): median ${ms(median(smallCalls))} of 50`);

  const bigFile = join(folder.path, 'ten-megabytes.bin');
  await writeFile(bigFile, Buffer.alloc(10 * 2 ** 20, 7));
  const reads = await timeFetch(
    `async (path) => { const r = await fetch('/ipc/readFile', { method: 'POST', body: JSON.stringify({ path }) }); return (await r.arrayBuffer()).byteLength; }`,
    bigFile,
  );
  console.log(`bridge round trip, 10 MiB readFile: median ${ms(median(reads))} of ${runs}`);

  app.process.kill('SIGTERM');
  await waitUntil(() => app.exited);
  await driver.stop();
} finally {
  await xvfb.stop();
  await folder.remove();
}
