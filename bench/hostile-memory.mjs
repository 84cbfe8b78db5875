// Prints the peak memory (proportional set size) of the real app's whole process tree while it
// opens one hostile input and, when it opens, saves it: huge and forged pictures, a 12-megapixel
// photo for comparison, and a 200 MB roster. Each input is run several times; the median peak is
// printed, and with a baseline binary (an automation build of an earlier version) both are run.
//
//   node bench/hostile-memory.mjs [runs] [baseline automation binary] [only inputs whose name has this]

import { execFile } from 'node:child_process';
import { createWriteStream } from 'node:fs';
import { mkdir, readFile, rm, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import zlib from 'node:zlib';
import { graceSource } from '../e2e/analysisPhotos.mjs';
import { automationBinary, pressKeys, startXvfb, temporaryFolder, waitUntil, withDrivenApp } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { treeMemory } from './processMemory.mjs';

const runs = Number(process.argv[2] ?? 3);
const baseline = process.argv[3] || undefined;
const only = process.argv[4] ?? '';
const run = promisify(execFile);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}
function header(width, height) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr)]);
}

/** A real RGB PNG of that size, streamed row by row (a soft gradient, so it compresses to little). */
async function writeLargePng(path, width, height) {
  const out = createWriteStream(path);
  out.write(header(width, height));
  const deflate = zlib.createDeflate({ level: 1 });
  const parts = [];
  let pending = 0;
  deflate.on('data', (data) => {
    parts.push(data);
    pending += data.length;
    if (pending > 1 << 20) {
      out.write(chunk('IDAT', Buffer.concat(parts.splice(0))));
      pending = 0;
    }
  });
  const row = Buffer.alloc(1 + width * 3);
  for (let y = 0; y < height; y += 1) {
    row.fill(Math.floor((y * 255) / height), 1);
    if (!deflate.write(row)) await new Promise((done) => deflate.once('drain', done));
  }
  // Every compressed byte has been handed out once the stream ends, not when its writing finishes.
  const ended = new Promise((done) => deflate.once('end', done));
  deflate.end();
  await ended;
  if (parts.length) out.write(chunk('IDAT', Buffer.concat(parts)));
  out.write(chunk('IEND', Buffer.alloc(0)));
  await new Promise((done) => out.end(done));
}

/** A small real PNG whose header claims another size: a decompression bomb's first bytes. */
async function writeForgedPng(path, width, height) {
  const rows = Buffer.alloc(64 * (1 + 64 * 3));
  await writeFile(path, Buffer.concat([header(width, height), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]));
}

/** A small real JPEG whose frame header claims another size. */
async function writeForgedJpeg(path, width, height) {
  await run('convert', [graceSource, '-resize', '64x64', path]);
  const bytes = await readFile(path);
  for (let at = 2; at + 9 < bytes.length; ) {
    const marker = bytes[at + 1];
    if (marker === 0xc0 || marker === 0xc1 || marker === 0xc2) {
      bytes.writeUInt16BE(height, at + 5);
      bytes.writeUInt16BE(width, at + 7);
      break;
    }
    at += 2 + bytes.readUInt16BE(at + 2);
  }
  await writeFile(path, bytes);
}

const inputs = [
  { name: '30000 × 30000 PNG (900 MP)', photo: 'huge.png', make: (p) => writeLargePng(p, 30000, 30000) },
  { name: '20000 × 20000 PNG (400 MP)', photo: 'large.png', make: (p) => writeLargePng(p, 20000, 20000) },
  { name: '65500 × 65500 header JPEG', photo: 'forged.jpg', make: (p) => writeForgedJpeg(p, 65500, 65500) },
  { name: '8000 × 8000 header JPEG', photo: 'forged8000.jpg', make: (p) => writeForgedJpeg(p, 8000, 8000) },
  { name: '12 MP JPEG', photo: 'photo.jpg', make: (p) => run('convert', [graceSource, '-resize', '4000x3000!', '-quality', '92', p]) },
  { name: '15000 × 16000 PNG (240 MP)', photo: 'big.png', make: (p) => writeLargePng(p, 15000, 16000) },
  { name: 'PNG bomb header 60000 × 60000', photo: 'bomb.png', make: (p) => writeForgedPng(p, 60000, 60000) },
  { name: '200 MB roster, 12 MP JPEG', photo: 'photo.jpg', roster: true, make: (p) => run('convert', [graceSource, '-resize', '4000x3000!', '-quality', '92', p]) },
];

const position = 'document.querySelector("header .progress")?.textContent';
const settled = `return document.querySelector("footer input")?.value ? "shown" : (document.querySelector("main .center")?.textContent ?? "").startsWith("Could not") ? document.querySelector("main .center").textContent : null`;

/** Opens the input's folder, saves the photo when it opens, and gives the tree's peak memory in MiB. */
async function peakOf(binary, input, xvfb, folder, inputFolder) {
  const destination = join(folder, `out-${Math.random().toString(36).slice(2)}`);
  await mkdir(destination);
  const settings = { destinationDir: destination };
  if (input.roster) Object.assign(settings, { rosterFile: join(inputFolder, 'roster.csv'), rosterMatchColumn: 'id', rosterNameColumn: 'name' });
  return withDrivenApp({ display: xvfb.display, folder, settings, binary }, async (app, driver) => {
    let peak = 0;
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        peak = Math.max(peak, await treeMemory(app.process.pid));
        await new Promise((done) => setTimeout(done, 100));
      }
    })();
    try {
      await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', join(inputFolder, 'photos'));
      const outcome = await waitUntil(() => driver.execute(settled), { timeout: 120000, what: 'the photo or its failure' });
      let result = outcome;
      if (outcome === 'shown') {
        await new Promise((done) => setTimeout(done, 1500));
        await pressKeys(xvfb.display, 'Snipwell', 'Return');
        await waitUntil(() => driver.execute(`return ${position} === null || document.body.innerText.includes("Saved")`), {
          timeout: 120000,
          what: 'the save',
        }).catch(() => null);
        await new Promise((done) => setTimeout(done, 1000));
        result = 'opened and saved';
      }
      return { peak, result };
    } finally {
      sampling = false;
      await sampler;
      await rm(destination, { recursive: true, force: true });
    }
  });
}

const xvfb = await startXvfb();
const folder = await temporaryFolder('snipwell-hostile-');
try {
  const binaries = [['this build', automationBinary], ...(baseline ? [['baseline', baseline]] : [])];
  console.log(`peak PSS of the app's process tree, MiB, median of ${runs} runs`);
  for (const input of inputs.filter(({ name }) => name.includes(only))) {
    const inputFolder = join(folder.path, input.name.replace(/\W+/g, '-'));
    await mkdir(join(inputFolder, 'photos'), { recursive: true });
    await input.make(join(inputFolder, 'photos', input.photo));
    if (input.roster) {
      await writeFile(join(inputFolder, 'roster.csv'), 'id,name\n');
      await truncate(join(inputFolder, 'roster.csv'), 200_000_000);
    }
    const line = [input.name.padEnd(32)];
    for (const [label, binary] of binaries) {
      const peaks = [];
      let result = '';
      for (let i = 0; i < runs; i += 1) {
        const measured = await peakOf(binary, input, xvfb, folder.path, inputFolder).catch((error) => ({ peak: NaN, result: `error: ${error.message}` }));
        peaks.push(measured.peak);
        result = measured.result;
      }
      line.push(`${label}: ${median(peaks).toFixed(0).padStart(5)} MiB (${result})`);
    }
    console.log(line.join('  '));
    await rm(inputFolder, { recursive: true, force: true });
  }
} finally {
  await folder.remove();
  await xvfb.stop();
}
