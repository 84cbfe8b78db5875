// Prints how close the real app's 600 × 800 output comes to a Lanczos scale of the same crop
// (ImageMagick's), as SSIM on luminance: on the committed zone plate and on a photo without a
// face, each 3 : 4, so the proposed crop is the whole picture. For this build and, when given, an
// earlier one in the same run. Then the time this build's host takes to render a typical 12 MP
// crop (1800 × 2400 of a detailed 3200 × 3750 JPEG) to 600 × 800 through the bridge: from the file,
// once the photo has been opened for the screen, whose decode the host keeps for the output, and
// for a save of a crop the page had the host render ahead.
//
//   node bench/output-quality.mjs [baseline automation binary]

import { execFile } from 'node:child_process';
import { mkdir, readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { graceSource } from '../e2e/analysisPhotos.mjs';
import { automationBinary, pressKeys, startXvfb, temporaryFolder, waitUntil, withDrivenApp } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { ssim } from './output-quality-ssim.mjs';

const run = promisify(execFile);
const baseline = process.argv[2];
const zonePlate = join(import.meta.dirname, 'fixtures', 'zone-plate.png');

/** The luminance of a picture file as 8-bit grey pixels. */
async function greyPixels(file) {
  const { stdout } = await run('convert', [file, '-colorspace', 'Gray', '-depth', '8', 'gray:-'], {
    encoding: 'buffer',
    maxBuffer: 1 << 28,
  });
  return stdout;
}

/** Saves the one photo of the folder with Enter in the app and gives the output file. */
function savedByApp(binary, work, photos, output) {
  return withDrivenApp({ display: xvfb.display, folder: work, settings: { destinationDir: output }, binary }, async (app, driver) => {
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    await driver.waitFor('return document.querySelector("main canvas") !== null', { interval: 50, timeout: 60000 });
    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    const written = await waitUntil(async () => (await readdir(output)).find((name) => name.endsWith('.jpg')), {
      what: 'the output',
      timeout: 30000,
    });
    return join(output, written);
  });
}

/**
 * The medians of 15 renders through the bridge in the real app, after one to warm up: from the
 * file, then after a preview, then a save's render of a crop rendered ahead. Each render is of a
 * crop a pixel further along, as the host keeps its last render for a save of the same crop.
 */
function renderTimes(photo) {
  return withDrivenApp({ display: xvfb.display, folder: work.path }, async (app, driver) => {
    await driver.waitFor('return document.readyState === "complete"', { interval: 50, timeout: 60000 });
    const { stdout } = await run('identify', ['-format', '%w %h', photo]);
    const [width, height] = stdout.split(' ').map(Number);
    const times = (crop, outWidth, outHeight, ahead) =>
      driver.execute(
        `const [path, crop, width, height, ahead] = arguments;
         const render = async (x, renderAhead) => {
           const args = { path, crop: { ...crop, x }, width, height, quality: 92, ...(renderAhead ? { ahead: true } : {}) };
           const r = await fetch('/ipc/renderOutput', { method: 'POST', body: JSON.stringify(args) });
           if (!r.ok) throw new Error(await r.text());
           await r.arrayBuffer();
         };
         const times = [];
         for (let i = 0; i < 16; i++) {
           if (ahead) await render(crop.x + i, true);
           const start = performance.now();
           await render(crop.x + i, false);
           if (i > 0) times.push(performance.now() - start);
         }
         return times.sort((a, b) => a - b)[7];`,
        photo,
        crop,
        outWidth,
        outHeight,
        ahead,
      );
    const crop = { x: (width - 1800) / 2, y: Math.max(0, (height - 2400) / 2), width: 1800, height: 2400 };
    const fromFile = await times(crop, 600, 800, false);
    await driver.execute(
      `const r = await fetch('/ipc/previewPhoto', { method: 'POST', body: JSON.stringify({ path: arguments[0], maxWidth: 1920, maxHeight: 1080 }) });
       if (!r.ok) throw new Error(await r.text());
       await r.arrayBuffer();
       return true;`,
      photo,
    );
    return { fromFile, afterPreview: await times(crop, 600, 800, false), renderedAhead: await times(crop, 600, 800, true) };
  });
}

const xvfb = await startXvfb();
const work = await temporaryFolder('snipwell-quality-');
try {
  // A faceless stretch of a photo: the lower part of Grace Hopper's uniform, scaled up to 12 MP first.
  const large = join(work.path, 'large.jpg');
  await run('convert', [graceSource, '-resize', '12000000@', '-quality', '95', large]);
  const cases = {
    'zone plate': zonePlate,
    photo: join(work.path, 'uniform.png'),
  };
  await run('convert', [large, '-gravity', 'South', '-crop', '1200x1600+0+0', '+repage', cases.photo]);

  const builds = [['this build', automationBinary], ...(baseline ? [['baseline', baseline]] : [])];
  for (const [name, source] of Object.entries(cases)) {
    const reference = join(work.path, `${name}-lanczos.png`);
    await run('convert', [source, '-filter', 'Lanczos', '-resize', '600x800!', reference]);
    const expected = await greyPixels(reference);
    const scores = [];
    for (const [label, binary] of builds) {
      const photos = join(work.path, `${label}-${name}-in`);
      const output = join(work.path, `${label}-${name}-out`);
      await mkdir(photos);
      await mkdir(output);
      await run('cp', [source, join(photos, `sample 1001${source.slice(source.lastIndexOf('.'))}`)]);
      const saved = await savedByApp(binary, work.path, photos, output);
      scores.push(`${label} ${ssim(await greyPixels(saved), expected, 600, 800).toFixed(4)}`);
    }
    console.log(`SSIM against Lanczos, ${name}: ${scores.join(', ')}`);
  }

  const detailed = join(work.path, 'detailed.jpg');
  // Fine noise over the portrait: as much detail as a sharp camera photo, so the decode is real work.
  await run('convert', [graceSource, '-resize', '12000000@', '-seed', '1', '-attenuate', '0.3', '+noise', 'Gaussian', '-quality', '92', detailed]);
  const renders = await renderTimes(detailed);
  console.log(
    `host render of a 1800 × 2400 crop of a detailed 12 MP JPEG to 600 × 800, median of 15: ` +
      `from the file ${renders.fromFile.toFixed(1)} ms, once the photo was opened ${renders.afterPreview.toFixed(1)} ms, ` +
      `a save's render of the crop rendered ahead ${renders.renderedAhead.toFixed(1)} ms`,
  );
} finally {
  await xvfb.stop();
  await work.remove();
}
