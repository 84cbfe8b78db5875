// Prints what opening a 12-megapixel photo costs the real app under Xvfb, against the native
// floor measured in the same run (libjpeg-turbo's own decode of the same file, by tjbench):
//   - the page's former way: read the file's bytes over the bridge, decode them at full size in
//     the engine, draw the bitmap once (the engine finishes a decode lazily at the first draw);
//   - the way the app opens photos now: the host's previewPhoto for a full-HD screen (decoded at
//     the scale that screen needs, upright), the pixels made a bitmap, drawn once;
//   - the longest stretch the page's main thread was busy during each, which a user feels as a
//     frozen window.
//
//   node bench/photo-open-bench.mjs [runs]     (after scripts/setup.sh --tests)

import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { graceSource } from '../e2e/analysisPhotos.mjs';
import { startXvfb, temporaryFolder, withDrivenApp } from '../tests/app/appHarness.mjs';

const run = promisify(execFile);
const runs = Number(process.argv[2] ?? 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0).padStart(5)} ms`;

/** libjpeg-turbo's decode of the file, in ms: tjbench's own timing, without a process start. */
async function nativeDecode(photo) {
  const { stdout } = await run('tjbench', [photo, '-benchtime', '1', '-warmup', '0'], { maxBuffer: 1 << 20 });
  const fps = Number(/Decompress\s+--> Frame rate:\s+([\d.]+) fps/.exec(stdout)[1]);
  return 1000 / fps;
}

// Runs in the page: opens the photo one way, draws it once, and watches the main thread meanwhile.
const openInPage = `
  const [path, way] = arguments;
  return (async () => {
    let longest = 0;
    let last = performance.now();
    let watching = true;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (watching) setTimeout(() => channel.port2.postMessage(0), 0);
    };
    channel.port2.postMessage(0);
    const post = (operation, args) =>
      fetch('/ipc/' + operation, { method: 'POST', body: JSON.stringify(args), headers: { 'Content-Type': 'application/json' } });
    const start = performance.now();
    let picture;
    if (way === 'page decode') {
      const bytes = await (await post('readFile', { path })).arrayBuffer();
      picture = await createImageBitmap(new Blob([bytes]), { imageOrientation: 'from-image' });
    } else {
      const response = await post('previewPhoto', { path, maxWidth: 1920, maxHeight: 1080 });
      const pixels = new Uint8ClampedArray(await response.arrayBuffer());
      const width = Number(response.headers.get('X-Picture-Width'));
      const height = Number(response.headers.get('X-Picture-Height'));
      picture = await createImageBitmap(new ImageData(pixels, width, height));
    }
    const opened = performance.now();
    const canvas = document.createElement('canvas');
    canvas.width = 900;
    canvas.height = 700;
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0, 560, 700);
    context.getImageData(0, 0, 1, 1);
    const drawn = performance.now();
    await new Promise((done) => setTimeout(done, 30));
    watching = false;
    picture.close();
    return { open: opened - start, draw: drawn - opened, total: drawn - start, longest };
  })();
`;

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-open-');
try {
  const photo = join(folder.path, 'detailed.jpg');
  // Fine noise over the portrait: as much detail as a sharp camera photo, so the decode is real work.
  await run('convert', [graceSource, '-resize', '12000000@', '-seed', '1', '-attenuate', '0.3', '+noise', 'Gaussian', '-quality', '92', photo]);
  const { stdout: size } = await run('identify', ['-format', '%w × %h, %b', photo]);
  console.log(`photo: ${size}`);

  await withDrivenApp({ display: xvfb.display, folder: folder.path }, async (_app, driver) => {
    await driver.waitFor('return document.readyState === "complete"', { interval: 20, timeout: 60000 });
    // Let the model set-up finish, so it does not share the cores with what is measured.
    await new Promise((done) => setTimeout(done, 5000));
    const samples = { native: [], 'page decode': [], 'host preview': [] };
    for (let i = 0; i < runs; i++) {
      samples.native.push(await nativeDecode(photo));
      for (const way of ['page decode', 'host preview']) samples[way].push(await driver.execute(openInPage, photo, way));
    }
    const floor = median(samples.native);
    console.log(`medians of ${runs} runs, and each total as a multiple of the native decode in the same run`);
    console.log(`native decode (tjbench)       ${ms(floor)}`);
    for (const way of ['page decode', 'host preview']) {
      const of = (field) => median(samples[way].map((sample) => sample[field]));
      const ratio = median(samples[way].map((sample, i) => sample.total / samples.native[i]));
      console.log(
        `${way.padEnd(14)} open ${ms(of('open'))}  first draw ${ms(of('draw'))}  total ${ms(of('total'))}  ` +
          `= ${ratio.toFixed(2)} × native   longest main-thread stall ${ms(of('longest'))}`,
      );
    }
  });
} finally {
  await xvfb.stop();
  await folder.remove();
}
