// Prints what levelling the eyes costs and gives in the host's render, on labelled portraits
// enlarged five times (2400 × 3000, as a camera's photo): each is also turned 12° clockwise in the
// plane, and its passport crop (head 75 %, crown 10 % below the top, centred on the eyes, from the
// labels) is rendered at 827 × 1063 upright from the upright photo and turned 12° from the turned
// one. Figures: the SSIM of the two outputs over the face (crown to chin, the eye distance twice
// either side), the turn left between them as the face landmarker reads their eye lines, and the
// time of the turned render against an upright render of the same crop size of the same photo,
// medians of several runs taken in turn.
//
//   node bench/level-eyes-bench.mjs [portraits] [runs]     (after a build with -DBUILD_TESTING=ON)

import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { ssim } from './output-quality-ssim.mjs';

const count = Number(process.argv[2] ?? 10);
const runs = Number(process.argv[3] ?? 7);
const buildDir = resolve(process.env.SNIPWELL_BUILD_DIR ?? join(import.meta.dirname, '..', 'build'));
const fixtures = resolve(import.meta.dirname, '../tests/fixtures/portraits');
const run = promisify(execFile);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const enlargement = 5;
const turnDegrees = 12;
const [outWidth, outHeight] = [827, 1063];

/** Point p turned clockwise on screen by `degrees` about (cx, cy). */
const turnAbout = (p, degrees, cx, cy) => {
  const a = (degrees * Math.PI) / 180;
  const dx = p.x - cx;
  const dy = p.y - cy;
  return { x: cx + dx * Math.cos(a) - dy * Math.sin(a), y: cy + dx * Math.sin(a) + dy * Math.cos(a) };
};

async function greyPixels(file) {
  const { stdout } = await run('convert', [file, '-colorspace', 'Gray', '-depth', '8', 'gray:-'], { encoding: 'buffer', maxBuffer: 1 << 28 });
  return stdout;
}

/** The region of a grey picture as its own picture. */
function region(pixels, width, area) {
  const out = new Uint8Array(area.width * area.height);
  for (let y = 0; y < area.height; y++) {
    for (let x = 0; x < area.width; x++) out[y * area.width + x] = pixels[(area.y + y) * width + area.x + x];
  }
  return out;
}

const labels = JSON.parse(await readFile(join(fixtures, 'labels.json'), 'utf8'));
const names = Object.keys(labels).filter((name) => name.endsWith('.jpg')).sort().slice(0, count);
const work = await mkdtemp(join(tmpdir(), 'snipwell-level-bench-'));
try {
  const outputs = join(work, 'out');
  await mkdir(outputs);
  const jobs = [];
  const faces = {};
  for (const name of names) {
    const base = name.replace('.jpg', '');
    const upright = join(work, `${base}-upright.jpg`);
    const turned = join(work, `${base}-turned.jpg`);
    await run('convert', [join(fixtures, name), '-filter', 'Lanczos', '-resize', `${enlargement * 100}%`, '-quality', '95', upright]);
    await run('convert', [upright, '-virtual-pixel', 'edge', '-distort', 'SRT', String(turnDegrees), '-quality', '95', turned]);
    const { stdout } = await run('identify', ['-format', '%w %h', upright]);
    const [width, height] = stdout.split(' ').map(Number);
    const label = labels[name];
    const at = (p) => ({ x: p.x * enlargement, y: p.y * enlargement });
    const crown = at(label.crown);
    const chin = at(label.chin);
    const eyes = { x: ((label.leftPupil.x + label.rightPupil.x) / 2) * enlargement, y: ((label.leftPupil.y + label.rightPupil.y) / 2) * enlargement };
    const cropHeight = (chin.y - crown.y) / 0.75;
    const cropWidth = (cropHeight * outWidth) / outHeight;
    const centre = { x: eyes.x, y: crown.y - 0.1 * cropHeight + cropHeight / 2 };
    const uprightCrop = { x: centre.x - cropWidth / 2, y: centre.y - cropHeight / 2, width: cropWidth, height: cropHeight };
    const turnedCentre = turnAbout(centre, turnDegrees, width / 2, height / 2);
    const turnedCrop = { x: turnedCentre.x - cropWidth / 2, y: turnedCentre.y - cropHeight / 2, width: cropWidth, height: cropHeight, angle: turnDegrees };
    const size = { width: outWidth, height: outHeight };
    jobs.push({ label: `${base} upright`, photo: upright, crop: uprightCrop, ...size, out: join(outputs, `${base}-upright.jpg`) });
    jobs.push({ label: `${base} turned`, photo: turned, crop: turnedCrop, ...size, out: join(outputs, `${base}-turned.jpg`) });
    // The same crop size of the same photo, upright: what the render costs today.
    jobs.push({ label: `${base} turned photo, upright crop`, photo: turned, crop: { ...turnedCrop, angle: 0 }, ...size });
    // The face in the output: crown to chin, two eye distances either side of the eyes.
    const k = outHeight / cropHeight;
    const eyeDistance = Math.hypot(label.leftPupil.x - label.rightPupil.x, label.leftPupil.y - label.rightPupil.y) * enlargement * k;
    const top = Math.round((crown.y - uprightCrop.y) * k);
    const bottom = Math.round((chin.y - uprightCrop.y) * k);
    const left = Math.max(0, Math.round(outWidth / 2 - 2 * eyeDistance));
    faces[base] = { x: left, y: top, width: Math.min(outWidth, Math.round(outWidth / 2 + 2 * eyeDistance)) - left, height: bottom - top };
  }
  const jobFile = join(work, 'jobs.json');
  await writeFile(jobFile, JSON.stringify(jobs));
  const { stdout } = await run(join(buildDir, 'level-eyes-bench'), [jobFile, String(runs)], { maxBuffer: 1 << 26 });
  const times = JSON.parse(stdout);

  const { stdout: found } = await run('node', [join(import.meta.dirname, '../scripts/portrait-landmarks.mjs'), outputs], { maxBuffer: 1 << 26 });
  const landmarks = JSON.parse(found);
  const eyeLine = (points) => (Math.atan2(points.leftEye.y - points.rightEye.y, points.leftEye.x - points.rightEye.x) * 180) / Math.PI;

  console.log(`${names.length} portraits ×${enlargement} (2400 × 3000), turned ${turnDegrees}°, passport crop at ${outWidth} × ${outHeight}; ${runs} runs each`);
  console.log('portrait  SSIM face  turn left  turned ms  upright ms  turned ÷ upright');
  const rows = [];
  for (const name of names) {
    const base = name.replace('.jpg', '');
    const a = await greyPixels(join(outputs, `${base}-upright.jpg`));
    const b = await greyPixels(join(outputs, `${base}-turned.jpg`));
    const face = faces[base];
    const score = ssim(region(a, outWidth, face), region(b, outWidth, face), face.width, face.height);
    const upPoints = landmarks[`${base}-upright.jpg`];
    const turnedPoints = landmarks[`${base}-turned.jpg`];
    const left = upPoints && turnedPoints ? eyeLine(turnedPoints) - eyeLine(upPoints) : NaN;
    const turnedMs = median(times[`${base} turned`]);
    const uprightMs = median(times[`${base} turned photo, upright crop`]);
    rows.push({ score, left, ratio: turnedMs / uprightMs, turnedMs, uprightMs });
    console.log(
      `${base.padEnd(8)}  ${score.toFixed(3).padStart(9)}  ${left.toFixed(2).padStart(8)}°  ${turnedMs.toFixed(1).padStart(9)}  ${uprightMs.toFixed(1).padStart(10)}  ${(turnedMs / uprightMs).toFixed(2).padStart(16)}`,
    );
  }
  const worst = (key, pick) => pick(...rows.map((row) => row[key]));
  console.log(
    `\nSSIM on the face: median ${median(rows.map((r) => r.score)).toFixed(3)}, least ${worst('score', Math.min).toFixed(3)}; ` +
      `turn left: median ${median(rows.map((r) => Math.abs(r.left))).toFixed(2)}°, most ${worst('left', (...v) => Math.max(...v.map(Math.abs))).toFixed(2)}°; ` +
      `turned ÷ upright render: median ${median(rows.map((r) => r.ratio)).toFixed(2)}, most ${worst('ratio', Math.max).toFixed(2)}`,
  );
} finally {
  await rm(work, { recursive: true, force: true });
}
