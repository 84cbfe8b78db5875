// Prints, as JSON, the face landmarker's pupils (iris centres 468 and 473), chin (152) and forehead
// (10) for each photo of a folder, in source pixels, as the first draft of hand-checked labels.
// Runs MediaPipe in headless Chromium on the photos as they are, without the tool's analysis.
//
//   node scripts/portrait-landmarks.mjs FOLDER > draft.json

import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumArgs } from '../e2e/browser.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const visionRoot = path.join(repoRoot, 'node_modules', '@mediapipe', 'tasks-vision');
const photoDir = path.resolve(process.argv[2] ?? path.join(repoRoot, 'tests', 'fixtures', 'portraits'));

const page = `<!doctype html><script type="module">
import { FaceLandmarker, FilesetResolver } from '/vision/vision_bundle.mjs';
const fileset = await FilesetResolver.forVisionTasks('/vision/wasm');
const landmarker = await FaceLandmarker.createFromOptions(fileset, {
  baseOptions: { modelAssetPath: '/model/face_landmarker.task', delegate: 'CPU' },
  runningMode: 'IMAGE', numFaces: 1,
});
window.landmarks = async (name) => {
  const blob = await (await fetch('/photos/' + encodeURIComponent(name))).blob();
  const bitmap = await createImageBitmap(blob, { imageOrientation: 'from-image' });
  const mesh = landmarker.detect(bitmap).faceLandmarks[0];
  const { width, height } = bitmap;
  bitmap.close();
  if (!mesh) return null;
  const at = (i) => ({ x: mesh[i].x * width, y: mesh[i].y * height });
  return { width, height, rightEye: at(468), leftEye: at(473), chin: at(152), forehead: at(10) };
};
window.ready = true;
</script>`;

const types = { '.mjs': 'text/javascript', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer(async (request, response) => {
  const url = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
  if (url === '/') {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(page);
    return;
  }
  const file = url.startsWith('/vision/')
    ? path.join(visionRoot, path.normalize(url.slice('/vision/'.length)))
    : url.startsWith('/model/')
      ? path.join(repoRoot, 'mediapipe', path.basename(url))
      : path.join(photoDir, path.basename(url));
  try {
    const bytes = await fs.readFile(file);
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(bytes);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
try {
  const tab = await browser.newPage();
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitForFunction(() => window.ready === true, null, { timeout: 60_000 });
  const names = (await fs.readdir(photoDir)).filter((name) => /\.(jpe?g|png)$/i.test(name)).sort();
  const found = {};
  for (const name of names) found[name] = await tab.evaluate((n) => window.landmarks(n), name);
  console.log(JSON.stringify(found, null, 1));
} finally {
  await browser.close();
  server.closeAllConnections();
  server.close();
}
