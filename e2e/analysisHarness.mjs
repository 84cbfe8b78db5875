// Runs the analysis harness page in headless Chromium: builds it, serves it with the MediaPipe
// files and a folder of photos, and opens it with the models set up. Shared by the browser tests
// and the benchmark.

import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { chromium } from 'playwright-core';
import { chromiumArgs } from './browser.mjs';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const harnessConfig = path.join(repoRoot, 'e2e', 'analysis-harness', 'vite.config.mjs');
const harnessOut = path.join(repoRoot, 'build', 'analysis-harness');
const wasmRoot = path.join(repoRoot, 'node_modules', '@mediapipe', 'tasks-vision', 'wasm');
const modelRoot = path.join(repoRoot, 'mediapipe');

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };


/** Builds the harness page into build/analysis-harness. */
export async function buildHarness() {
  await build({ configFile: harnessConfig, logLevel: 'warn' });
}

/** Serves the harness build, "/mediapipe/..." and the files of `photoDir` under "/photos/". */
export async function startServer(photoDir) {
  const fileFor = (urlPath) => {
    if (urlPath.startsWith('/mediapipe/wasm/')) return path.join(wasmRoot, path.basename(urlPath));
    if (urlPath.startsWith('/mediapipe/')) return path.join(modelRoot, path.basename(urlPath));
    if (urlPath.startsWith('/photos/')) return path.join(photoDir, path.basename(urlPath));
    return path.join(harnessOut, urlPath === '/' ? 'index.html' : path.normalize(urlPath));
  };
  const server = http.createServer(async (request, response) => {
    const urlPath = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    try {
      const file = fileFor(urlPath);
      const bytes = await fs.readFile(file);
      response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
      response.end(bytes);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

/**
 * Opens the harness on the photos of `photoDir` and waits for the model set-up. Returns the page,
 * the set-up outcome, the console errors and `close()`, which ends the browser and the server.
 */
export async function openHarness(photoDir) {
  const server = await startServer(photoDir);
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(server.url);
    await page.waitForFunction(() => window.analysisHarness !== undefined, null, { timeout: 30_000 });
    const setup = await page.evaluate(() => window.analysisHarness.setup);
    return {
      page,
      setup,
      errors,
      /** The analysis of one photo for an output of that size (600 × 800 unless given), with the checks on its crop. */
      analyze: (name, output) => page.evaluate(([n, o]) => window.analysisHarness.analyze(n, o ?? undefined), [name, output ?? null]),
      benchmark: (name, runs) => page.evaluate(([n, r]) => window.analysisHarness.benchmark(n, r), [name, runs]),
      /** The first pixel of each bitmap of one colour read back in turn; see `readBackInTurn`. */
      readBackInTurn: (colours) => page.evaluate((c) => window.analysisHarness.readBackInTurn(c), colours),
      /** A bitmap's pixels read, let go of and read again; see `readForgetRead`. */
      readForgetRead: (colour) => page.evaluate((c) => window.analysisHarness.readForgetRead(c), colour),
      async close() {
        await browser.close();
        await server.close();
      },
    };
  } catch (error) {
    await browser.close();
    await server.close();
    throw error;
  }
}
