// Prints how fast the overview of a large batch opens and pages, in headless Chromium: the batch's
// proposals are fabricated (each with a small JPEG of its own), the overview is mounted as the
// page places it, and each time runs to the frame that shows the photos in view with their
// pictures decoded; "script" is the part spent in the page's own code before that. Medians of
// several runs.
//
//   node bench/overview-bench.mjs [photos (5000)] [runs (9)]

import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { build } from 'vite';
import { chromium } from 'playwright-core';
import { chromiumArgs } from '../e2e/browser.mjs';
import config, { harnessOutDir } from './overview-harness/vite.config.mjs';

const count = Number(process.argv[2] ?? 5000);
const runs = Number(process.argv[3] ?? 9);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

await build({ ...config, configFile: false });
const server = http.createServer(async (request, response) => {
  const urlPath = new URL(request.url ?? '/', 'http://localhost').pathname;
  const file = path.join(harnessOutDir, urlPath === '/' ? 'index.html' : path.normalize(urlPath));
  try {
    const bytes = await fs.readFile(file);
    response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
    response.end(bytes);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
try {
  for (const [width, height] of [
    [1366, 768],
    [1920, 1080],
  ]) {
    const page = await browser.newPage({ viewport: { width, height } });
    page.on('pageerror', (error) => console.error(String(error)));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.overviewBench !== undefined);
    await page.evaluate((n) => window.overviewBench.setUp(n), count);
    const opens = [];
    for (let run = 0; run < runs; run++) opens.push(await page.evaluate(() => window.overviewBench.open()));
    const pages = [];
    for (let run = 0; run < runs; run++) pages.push(await page.evaluate(() => window.overviewBench.pageDown()));
    const ms = (list, key) => median(list.map((entry) => entry[key])).toFixed(1);
    console.log(
      `${width} × ${height}, ${count.toLocaleString('en-US')} photos (${opens[0].tiles} tiles drawn): ` +
        `open ${ms(opens, 'ms')} ms to drawn (script ${ms(opens, 'script')} ms), ` +
        `Page Down ${ms(pages, 'ms')} ms to drawn (script ${ms(pages, 'script')} ms); medians of ${runs}`,
    );
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
