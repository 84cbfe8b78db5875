import { join } from 'node:path';
import { automationBinary, startXvfb, temporaryFolder, withDrivenApp } from '/work/main/tests/app/appHarness.mjs';
const xvfb = await startXvfb();
const folder = await temporaryFolder('probe-');
for (let run = 0; run < 3; run++) {
  await withDrivenApp({ display: xvfb.display, folder: folder.path, settings: null, binary: process.argv[2] ?? automationBinary }, async (app, driver) => {
    await driver.waitFor("return performance.getEntriesByName('snipwell:vision-set-up').length > 0", { interval: 20, timeout: 60000 });
    const entries = await driver.execute(`return [performance.timeOrigin, ...performance.getEntries().filter(e => e.entryType !== 'paint').map(e => [e.entryType, e.name.replace(/^.*\\//, ''), Math.round(e.startTime), Math.round(e.responseEnd ?? e.startTime + e.duration)])]`);
    const origin = entries.shift();
    console.log(`run ${run}: timeOrigin − process start ${Math.round(origin - app.startedAt)} ms`);
    for (const e of entries) if (e[0] !== 'resource' || /wasm|task|tflite|binarypb|\.js$/.test(e[1])) console.log('  ', e.join(' '));
  });
}
await xvfb.stop(); await folder.remove();
