// Draws a check picture per labelled photo, to judge the labels by eye: on the left the whole
// photo with crosshairs on the pupils and lines at crown (red) and chin (blue); on the right the
// crown and the chin enlarged, each with a ruler of source-pixel rows.
//
//   node scripts/draw-label-checks.mjs LABELS.json PHOTO_FOLDER OUT_FOLDER [name...]

import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const [labelsFile, photoDir, outDir, ...only] = process.argv.slice(2);
const labels = JSON.parse(await fs.readFile(labelsFile, 'utf8'));
await fs.mkdir(outDir, { recursive: true });

/** Height of the enlarged head on the right. */
const zoomHeight = 720;

function marks(label, scale, ox, oy, width) {
  const at = (p) => [(p.x - ox) * scale, (p.y - oy) * scale];
  const commands = [];
  for (const [p, colour] of [[label.crown, 'red'], [label.chin, 'deepskyblue']]) {
    const [, y] = at(p);
    commands.push('-stroke', colour, '-draw', `line 0,${y.toFixed(1)} ${width},${y.toFixed(1)}`);
    const [x] = at(p);
    commands.push('-draw', `line ${x.toFixed(1)},${(y - 6).toFixed(1)} ${x.toFixed(1)},${(y + 6).toFixed(1)}`);
  }
  for (const p of [label.leftPupil, label.rightPupil]) {
    const [x, y] = at(p);
    const r = Math.max(4, 3 * scale);
    commands.push('-stroke', 'lime', '-draw', `line ${(x - r).toFixed(1)},${y.toFixed(1)} ${(x + r).toFixed(1)},${y.toFixed(1)}`);
    commands.push('-draw', `line ${x.toFixed(1)},${(y - r).toFixed(1)} ${x.toFixed(1)},${(y + r).toFixed(1)}`);
  }
  return commands;
}

const tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'label-check-'));
try {
  for (const [name, label] of Object.entries(labels)) {
    if (only.length && !only.includes(name)) continue;
    const source = path.join(photoDir, name);
    const { stdout } = await run('identify', ['-format', '%w %h', source]);
    const [width, height] = stdout.split(' ').map(Number);
    const whole = path.join(tmp, 'whole.png');
    await run('convert', [source, '-auto-orient', '-fill', 'none', '-strokewidth', '1', ...marks(label, 1, 0, 0, width), whole]);

    const eyes = Math.hypot(label.leftPupil.x - label.rightPupil.x, label.leftPupil.y - label.rightPupil.y);
    const head = label.chin.y - label.crown.y;
    const zooms = [];
    // The crown and the chin each enlarged, with the pupils' row in between at a lower scale.
    for (const [index, [centreX, centreY, halfWidth, halfHeight]] of [
      [label.crown.x, label.crown.y, 1.1 * eyes, 0.2 * head],
      [label.chin.x, label.chin.y, 1.1 * eyes, 0.2 * head],
    ].entries()) {
      // Padded, not clipped, at the photo's edge, so both enlargements keep one scale.
      const x0 = Math.round(centreX - halfWidth);
      const x1 = Math.round(centreX + halfWidth);
      const y0 = Math.round(centreY - halfHeight);
      const y1 = Math.round(centreY + halfHeight);
      const scale = zoomHeight / 2 / (y1 - y0);
      const zoomWidth = Math.round((x1 - x0) * scale);
      const step = scale > 6 ? 1 : scale > 3 ? 2 : 5;
      const ruler = [];
      for (let y = Math.ceil(y0 / step) * step; y < y1; y += step) {
        const sy = ((y - y0) * scale).toFixed(1);
        const long = y % (step * 5) === 0;
        ruler.push('-stroke', 'yellow', '-draw', `line 0,${sy} ${long ? 22 : 10},${sy}`);
        if (long) ruler.push('-stroke', 'none', '-fill', 'yellow', '-font', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', '-pointsize', '11', '-annotate', `+24+${(Number(sy) + 4).toFixed(0)}`, String(y), '-fill', 'none');
      }
      const zoom = path.join(tmp, `zoom${index}.png`);
      await run('convert', [
        source, '-auto-orient', '-background', 'black', '-extent', `${x1 - x0}x${y1 - y0}${x0 < 0 ? '' : '+'}${x0}${y0 < 0 ? '' : '+'}${y0}`, '+repage',
        '-resize', `${zoomWidth}x${zoomHeight / 2}!`, '-fill', 'none', '-strokewidth', '1',
        ...marks(label, scale, x0, y0, zoomWidth), ...ruler, zoom,
      ]);
      zooms.push(zoom);
    }
    const zoom = path.join(tmp, 'zooms.png');
    await run('convert', [...zooms, '-background', 'black', '-append', zoom]);
    await run('convert', [whole, zoom, '-background', 'black', '-gravity', 'north', '+append',
      path.join(outDir, `${path.parse(name).name}.png`)]);
  }
} finally {
  await fs.rm(tmp, { recursive: true, force: true });
}
