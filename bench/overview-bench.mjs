// Prints how fast the overview of a large batch opens and pages, in headless Chromium and in
// WebKitGTK (the app's engine, through WebKitWebDriver and its MiniBrowser under Xvfb): the
// batch's proposals are fabricated (each with a small JPEG of its own), the overview is mounted as
// the page places it, and each time runs to the frame that shows the photos in view with their
// pictures; "script" is the part spent in the page's own code before that, "decode()" the time
// to the frame after the pictures' decode() answered, which WebKit answers frames after it drew
// them. Medians of
// several runs, at the window sizes of a laptop and a desktop screen, with the thumbnails as the
// preparation keeps them and, for comparison in the same run, as the canvas encoder writes them.
//
//   node bench/overview-bench.mjs [photos (5000)] [runs (9)] [engine: chromium | webkitgtk | both]

import { spawn } from 'node:child_process';
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { build } from 'vite';
import { chromium } from 'playwright-core';
import { chromiumArgs } from '../e2e/browser.mjs';
import { freePort, startXvfb, stopProcess, waitUntil } from '../tests/app/appHarness.mjs';
import config, { harnessOutDir } from './overview-harness/vite.config.mjs';

const count = Number(process.argv[2] ?? 5000);
const runs = Number(process.argv[3] ?? 9);
const engines = (process.argv[4] ?? 'both') === 'both' ? ['chromium', 'webkitgtk'] : [process.argv[4]];
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const sizes = [
  [1366, 768],
  [1920, 1080],
];
const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** Chromium's page at that viewport: `run(script)` gives what the script returns, awaited. */
async function chromiumPage(url, width, height) {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
  const page = await browser.newPage({ viewport: { width, height } });
  page.on('pageerror', (error) => console.error(String(error)));
  await page.goto(url);
  return { run: (script) => page.evaluate(`(async () => { ${script} })()`), close: () => browser.close() };
}

/** A MiniBrowser window of that size on a screen of its own, driven by WebKitWebDriver. */
async function webkitPage(url, width, height) {
  const xvfb = await startXvfb({ screen: `${width + 200}x${height + 200}x24` });
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const close = async () => {
    await stopProcess(driver);
    await xvfb.stop();
  };
  try {
    await waitUntil(() => fetch(`${base}/status`).then((reply) => reply.ok), { what: 'WebKitWebDriver' });
    const created = await fetch(`${base}/session`, {
      method: 'POST',
      body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } } } }),
    }).then((reply) => reply.json());
    const session = `${base}/session/${created.value.sessionId}`;
    const command = async (where, body) => {
      const reply = await fetch(`${session}${where}`, { method: 'POST', body: JSON.stringify(body) }).then((answer) => answer.json());
      if (reply.value?.error) throw new Error(`${reply.value.error}: ${reply.value.message}`);
      return reply.value;
    };
    await command('/timeouts', { script: 600_000 });
    await command('/window/rect', { x: 0, y: 0, width, height });
    await command('/url', { url });
    return { run: (script) => command('/execute/sync', { script: `return (async () => { ${script} })()`, args: [] }), close };
  } catch (error) {
    await close();
    throw error;
  }
}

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
const url = `http://127.0.0.1:${server.address().port}/`;
try {
  for (const engine of engines) {
    for (const [width, height] of sizes) {
      const page = await (engine === 'chromium' ? chromiumPage : webkitPage)(url, width, height);
      try {
        await waitUntil(() => page.run('return window.overviewBench !== undefined'), { what: 'the benchmark page' });
        for (const asEncoded of [false, true]) {
          await page.run(`await window.overviewBench.setUp(${count}, ${asEncoded}); return true;`);
          const opens = [];
          for (let run = 0; run < runs; run++) opens.push(await page.run('return window.overviewBench.open();'));
          const pages = [];
          for (let run = 0; run < runs; run++) pages.push(await page.run('return window.overviewBench.pageDown();'));
          const ms = (list, key) => median(list.map((entry) => entry[key])).toFixed(1);
          const viewport = await page.run('return `${innerWidth} × ${innerHeight}`;');
          console.log(
            `${engine}, ${viewport} viewport, ${count.toLocaleString('en-US')} photos (${opens[0].inView} pictures in view, ${opens[0].tiles} tiles drawn), ` +
              `${asEncoded ? 'thumbnails as encoded' : 'thumbnails as kept'}: ` +
              `open ${ms(opens, 'ms')} ms to drawn (script ${ms(opens, 'script')} ms, decode() ${ms(opens, 'decoded')} ms), ` +
              `Page Down ${ms(pages, 'ms')} ms to drawn (script ${ms(pages, 'script')} ms, decode() ${ms(pages, 'decoded')} ms); medians of ${runs}`,
          );
        }
      } finally {
        await page.close();
      }
    }
  }
} finally {
  server.close();
}
