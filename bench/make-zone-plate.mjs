// Writes bench/fixtures/zone-plate.png: a 1500 × 2000 grey zone plate whose rings get finer from
// the centre out, up to one cycle per two pixels at the corners. Scaled down to 600 × 800, every
// ring finer than the output can hold must fade to grey; a scaler without a prefilter turns them
// into false rings (moiré) instead.
//
//   node bench/make-zone-plate.mjs

import { execFile } from 'node:child_process';
import { writeFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';

const width = 1500;
const height = 2000;
const corner = Math.hypot(width / 2, height / 2);
// Phase k·r² has the local frequency k·r/π cycles per pixel: 0.5 at the corner.
const k = (0.5 * Math.PI) / corner;

const pixels = Buffer.alloc(width * height);
for (let y = 0; y < height; y++) {
  for (let x = 0; x < width; x++) {
    const r2 = (x + 0.5 - width / 2) ** 2 + (y + 0.5 - height / 2) ** 2;
    pixels[y * width + x] = Math.round(127.5 + 127.5 * Math.cos(k * r2));
  }
}
const target = join(import.meta.dirname, 'fixtures', 'zone-plate.png');
const raw = `${target}.pgm`;
await writeFile(raw, Buffer.concat([Buffer.from(`P5\n${width} ${height}\n255\n`), pixels]));
await promisify(execFile)('convert', [raw, '-define', 'png:compression-level=9', target]);
await rm(raw);
console.log(`wrote ${target}`);
