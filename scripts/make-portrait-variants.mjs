// Makes variants of the labelled portraits with ImageMagick, each with its labels mapped into the
// variant's own upright pixels, for measuring the framing on what the plain portraits lack: large
// and small faces, EXIF orientation, turned heads, a second person behind, light and compression.
// Writes the photos and labels.json ({ name: { family, source, width, height, crown, chin,
// leftPupil, rightPupil, unsure?, ... } }) into one flat folder, as the analysis harness serves it.
//
//   node scripts/make-portrait-variants.mjs [OUT_FOLDER] [family...]
//
// Families:
//   base      the portrait as it is
//   upscaled  scaled up to 12 MP
//   small     scaled to 400 px tall in the middle of a plain 3000 × 4000 canvas
//   exif3/6/8 stored turned the opposite way, with the EXIF orientation that turns it upright
//   turn10/20 turned 10° / 20° anticlockwise in the plane, the canvas grown to hold it all; every
//             label point turns with the picture, so the crown is the top of the head along the
//             head's own axis, not the head's highest pixel
//   behind    a second, smaller portrait (pupils 0.7 as far apart) pasted behind the person with
//             its crown higher, beside one shoulder; the person is kept on top by a soft matte of
//             an ellipse around the head joined to everything below the chin
//   dark      gamma 1.8 (out = in^1.8)
//   bright    gamma 0.6 (out = in^0.6)
//   q40       re-encoded at JPEG quality 40

import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { withExifOrientation } from '../e2e/analysisPhotos.mjs';

const run = promisify(execFile);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const portraitDir = path.join(repoRoot, 'tests', 'fixtures', 'portraits');

export const families = ['base', 'upscaled', 'small', 'exif3', 'exif6', 'exif8', 'turn10', 'turn20', 'behind', 'dark', 'bright', 'q40'];

/** Share of the front person's pupil distance that the person behind gets. */
export const behindEyeShare = 0.7;
const plainCanvas = '#d8d8d0';
const quality = '92';

const labelPoints = ['crown', 'chin', 'leftPupil', 'rightPupil'];

/** The labels with every point passed through `map`. */
function mapLabels(label, map) {
  return Object.fromEntries(Object.entries(label).map(([key, value]) => [key, labelPoints.includes(key) ? map(value) : value]));
}

const eyeDistance = (label) => Math.hypot(label.leftPupil.x - label.rightPupil.x, label.leftPupil.y - label.rightPupil.y);

async function sizeOf(file) {
  const { stdout } = await run('identify', ['-format', '%w %h', file]);
  return stdout.split(' ').map(Number);
}

/** Point `p` of a w × h picture turned by `degrees` clockwise on screen about its centre into W × H. */
export function turnPoint(p, degrees, w, h, W, H) {
  const a = (degrees * Math.PI) / 180;
  const dx = p.x - w / 2;
  const dy = p.y - h / 2;
  return { x: W / 2 + dx * Math.cos(a) - dy * Math.sin(a), y: H / 2 + dx * Math.sin(a) + dy * Math.cos(a) };
}

/** Each family: writes `out` from `source` and returns the variant's labels and facts. */
const makers = {
  async base({ source, out, label, w, h }) {
    await fs.copyFile(source, out);
    return { ...label, width: w, height: h };
  },
  async upscaled({ source, out, label, w, h }) {
    const k = Math.sqrt(12e6 / (w * h));
    const W = Math.round(w * k);
    const H = Math.round(h * k);
    await run('convert', [source, '-resize', `${W}x${H}!`, '-quality', quality, out]);
    return { ...mapLabels(label, (p) => ({ x: (p.x * W) / w, y: (p.y * H) / h })), width: W, height: H };
  },
  async small({ source, out, label, w, h }) {
    const H = 400;
    const W = Math.round((w * H) / h);
    const x = Math.round((3000 - W) / 2);
    const y = Math.round((4000 - H) / 2);
    await run('convert', [
      '-size', '3000x4000', `xc:${plainCanvas}`, '(', source, '-resize', `${W}x${H}!`, ')',
      '-geometry', `+${x}+${y}`, '-composite', '-quality', quality, out,
    ]);
    return { ...mapLabels(label, (p) => ({ x: x + (p.x * W) / w, y: y + (p.y * H) / h })), width: 3000, height: 4000 };
  },
  ...Object.fromEntries(
    // The stored pixels are turned against the tag, so the decoder's upright picture is the portrait.
    [[3, '180'], [6, '-90'], [8, '90']].map(([orientation, rotate]) => [
      `exif${orientation}`,
      async ({ source, out, label, w, h }) => {
        const raw = `${out}.raw.jpg`;
        await run('convert', [source, '-rotate', rotate, '-strip', '-quality', quality, raw]);
        await fs.writeFile(out, withExifOrientation(await fs.readFile(raw), orientation));
        await fs.rm(raw);
        return { ...label, width: w, height: h, orientation };
      },
    ]),
  ),
  ...Object.fromEntries(
    [10, 20].map((degrees) => [
      `turn${degrees}`,
      async ({ source, out, label, w, h }) => {
        // Anticlockwise on screen: a negative angle for ImageMagick's clockwise SRT.
        const angle = -degrees;
        const a = (angle * Math.PI) / 180;
        const W = Math.ceil(w * Math.abs(Math.cos(a)) + h * Math.abs(Math.sin(a)));
        const H = Math.ceil(w * Math.abs(Math.sin(a)) + h * Math.abs(Math.cos(a)));
        await run('convert', [
          source, '-background', plainCanvas, '-virtual-pixel', 'background',
          '-define', `distort:viewport=${W}x${H}+0+0`,
          '-distort', 'SRT', `${w / 2},${h / 2} 1 ${angle} ${W / 2},${H / 2}`, '+repage', '-quality', quality, out,
        ]);
        return { ...mapLabels(label, (p) => turnPoint(p, angle, w, h, W, H)), width: W, height: H, turnDegrees: degrees };
      },
    ]),
  ),
  async behind({ source, out, label, w, h, back, index }) {
    const head = label.chin.y - label.crown.y;
    const backHeadSource = back.label.chin.y - back.label.crown.y;
    const k = (behindEyeShare * eyeDistance(label)) / eyeDistance(back.label);
    const backHead = k * backHeadSource;
    const cx = (label.leftPupil.x + label.rightPupil.x) / 2;
    // Alternate sides; beside the head, its crown a sixth of a head above the person's.
    const side = index % 2 === 0 ? 1 : -1;
    const backCx = cx + side * (0.5 * head + 0.45 * backHead);
    const backCrown = label.crown.y - head / 6;
    // The person's picture grown at the top and on the side to hold the head behind.
    const top = Math.max(0, Math.ceil(0.3 * backHead - backCrown));
    const left = side < 0 ? Math.max(0, Math.ceil(0.8 * backHead - backCx)) : 0;
    const right = side > 0 ? Math.max(0, Math.ceil(backCx + 0.8 * backHead - w)) : 0;
    const W = w + left + right;
    const H = h + top;
    const backCxSource = (back.label.leftPupil.x + back.label.rightPupil.x) / 2;
    const bw = Math.round(back.w * k);
    const bh = Math.round(back.h * k);
    const bx = Math.round(left + backCx - backCxSource * k);
    const by = Math.round(top + backCrown - back.label.crown.y * k);
    const geometry = (x, y) => `${x < 0 ? '' : '+'}${x}${y < 0 ? '' : '+'}${y}`;
    // The head behind fades out in an ellipse around its face.
    const backMid = { x: left + backCx, y: top + backCrown + backHead / 2 };
    const backMask = `ellipse ${backMid.x.toFixed(1)},${backMid.y.toFixed(1)} ${(0.75 * backHead).toFixed(1)},${(0.85 * backHead).toFixed(1)} 0,360`;
    // The person: an ellipse around the head with its hair, and all below the chin.
    const mid = { x: left + cx, y: top + (label.crown.y + label.chin.y) / 2 };
    const frontMask = [
      'ellipse', `${mid.x.toFixed(1)},${mid.y.toFixed(1)} ${(0.5 * head).toFixed(1)},${(0.56 * head).toFixed(1)} 0,360`,
      `rectangle 0,${(top + label.chin.y + 0.05 * head).toFixed(1)} ${W},${H}`,
    ];
    const background = (await run('convert', [source, '-crop', `${w}x2+0+0`, '-resize', '1x1!', '-format', '%[pixel:p{0,0}]', 'info:'])).stdout.trim();
    await run('convert', [
      '-size', `${W}x${H}`, `xc:${background}`, source, '-geometry', `+${left}+${top}`, '-composite', '+geometry',
      '(', '-size', `${W}x${H}`, 'xc:none', '(', back.source, '-resize', `${bw}x${bh}!`, ')', '-geometry', geometry(bx, by), '-composite', '+geometry',
      '(', '-size', `${W}x${H}`, 'xc:none', '-fill', 'white', '-draw', backMask, '-channel', 'A', '-blur', '0x6', '+channel', ')',
      '-compose', 'DstIn', '-composite', ')',
      '-compose', 'Over', '-composite',
      '(', '-size', `${W}x${H}`, 'xc:none', source, '-geometry', `+${left}+${top}`, '-composite', '+geometry',
      '(', '-size', `${W}x${H}`, 'xc:none', '-fill', 'white', '-draw', frontMask.slice(0, 2).join(' '), '-draw', frontMask[2], '-channel', 'A', '-blur', '0x2', '+channel', ')',
      '-compose', 'DstIn', '-composite', ')',
      '-compose', 'Over', '-composite', '-quality', quality, out,
    ]);
    return {
      ...mapLabels(label, (p) => ({ x: p.x + left, y: p.y + top })),
      width: W,
      height: H,
      behind: back.name,
      behindEyeShare,
      behindCrownY: by + back.label.crown.y * k,
    };
  },
  async dark({ source, out, label, w, h }) {
    await run('convert', [source, '-gamma', String(1 / 1.8), '-quality', quality, out]);
    return { ...label, width: w, height: h };
  },
  async bright({ source, out, label, w, h }) {
    await run('convert', [source, '-gamma', String(1 / 0.6), '-quality', quality, out]);
    return { ...label, width: w, height: h };
  },
  async q40({ source, out, label, w, h }) {
    await run('convert', [source, '-quality', '40', out]);
    return { ...label, width: w, height: h };
  },
};

/** Runs `tasks` (functions returning promises) with at most `limit` at once. */
async function pool(tasks, limit) {
  const results = [];
  let next = 0;
  await Promise.all(
    Array.from({ length: limit }, async () => {
      while (next < tasks.length) {
        const index = next++;
        results[index] = await tasks[index]();
      }
    }),
  );
  return results;
}

/** Makes the variants of the chosen families into `outDir`; returns the labels written. */
export async function makePortraitVariants(outDir, chosen = families) {
  const labels = JSON.parse(await fs.readFile(path.join(portraitDir, 'labels.json'), 'utf8'));
  const names = Object.keys(labels).sort();
  const portraits = await Promise.all(
    names.map(async (name) => {
      const source = path.join(portraitDir, name);
      const [w, h] = await sizeOf(source);
      return { name, source, label: labels[name], w, h };
    }),
  );
  // People behind come from the senators' set, which all share one size and framing; the small
  // full-length figure (c34) is left out, and nobody stands behind themself.
  const backs = portraits.filter((p) => p.w === 480 && p.h === 600 && p.name !== 'c34.jpg');
  await fs.mkdir(outDir, { recursive: true });
  const tasks = [];
  for (const family of chosen) {
    const make = makers[family];
    if (!make) throw new Error(`unknown family ${family}; families: ${families.join(', ')}`);
    portraits.forEach((portrait, index) => {
      const stem = path.parse(portrait.name).name;
      const ext = family === 'base' ? path.extname(portrait.name) : '.jpg';
      const name = `${family}-${stem}${ext}`;
      const candidates = backs.filter((b) => b.name !== portrait.name);
      const back = candidates[(index * 7) % candidates.length];
      tasks.push(async () => {
        const variant = await make({ ...portrait, out: path.join(outDir, name), back, index });
        return [name, { family, source: portrait.name, ...variant }];
      });
    });
  }
  const made = Object.fromEntries(await pool(tasks, Math.max(1, os.availableParallelism() - 1)));
  const labelsFile = path.join(outDir, 'labels.json');
  const previous = await fs.readFile(labelsFile, 'utf8').then(JSON.parse, () => ({}));
  const kept = Object.fromEntries(Object.entries(previous).filter(([, v]) => !chosen.includes(v.family)));
  const all = { ...kept, ...made };
  await fs.writeFile(labelsFile, JSON.stringify(all, null, 1));
  return all;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [outArg, ...chosen] = process.argv.slice(2);
  const outDir = path.resolve(outArg ?? path.join(repoRoot, 'build', 'portrait-variants'));
  const start = Date.now();
  const made = await makePortraitVariants(outDir, chosen.length ? chosen : families);
  console.log(`${Object.keys(made).length} variants with labels in ${outDir} (${((Date.now() - start) / 1000).toFixed(0)} s)`);
}
