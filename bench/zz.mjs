import { join } from 'node:path';
import { copyFile } from 'node:fs/promises';
import { startXvfb, temporaryFolder, withDrivenApp } from '../tests/app/appHarness.mjs';
const xvfb = await startXvfb();
const folder = await temporaryFolder('probe-');
const photo = join(folder.path, 'p.jpg');
await copyFile('/tmp/pt/noisy.jpg', photo);
await withDrivenApp({ display: xvfb.display, folder: folder.path }, async (_app, driver) => {
  await driver.waitFor('return document.readyState === "complete"', { interval: 20, timeout: 60000 });
  await new Promise((d) => setTimeout(d, 4000));
  for (let i = 0; i < 6; i++) {
    const r = await driver.execute(`const [path] = arguments; return (async () => {
      const t0 = performance.now();
      const response = await fetch('/ipc/previewPhoto', { method: 'POST', body: JSON.stringify({ path, maxWidth: 1400, maxHeight: 1024 }), headers: { 'Content-Type': 'application/json' } });
      const t1 = performance.now();
      const buffer = await response.arrayBuffer();
      const t2 = performance.now();
      const data = new ImageData(new Uint8ClampedArray(buffer), Number(response.headers.get('X-Picture-Width')), Number(response.headers.get('X-Picture-Height')));
      const bitmap = await createImageBitmap(data);
      const t3 = performance.now();
      bitmap.close();
      return [t1 - t0, t2 - t1, t3 - t2, buffer.byteLength].map((v) => Math.round(v));
    })()`, photo);
    console.log('headers, body, bitmap ms; bytes', r.join(' '));
  }
});
await xvfb.stop(); await folder.remove();
