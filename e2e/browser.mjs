// Shared set-up of the browser tests: a fresh Chromium on the stand-in host, temporary folders,
// and a folder dialog that the test answers.

import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { startTestHost } from './testHost.mjs';

export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // MediaPipe needs WebGL2; asking for SwiftShader keeps the real models off the fallback search.
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
];

/** A temporary folder holding the given files (name -> content) and sub-folders (name ending in "/"). */
export async function makeFolder(entries = {}) {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-e2e-'));
  for (const [name, content] of Object.entries(entries)) {
    if (name.endsWith('/')) await fs.mkdir(path.join(dir, name), { recursive: true });
    else await fs.writeFile(path.join(dir, name), content);
  }
  return dir;
}

/**
 * The tool started on a folder of photos: `photos` maps each file name to the [width, height] of a
 * plain grey photo without a face, or to the path of a photo to copy. The settings name a fresh
 * destination folder, with `settings` laid over. The face models fail to load unless `models` is
 * set. `close()` ends the tool and removes the folders.
 */
export async function openOnPhotos(photos, settings = {}, { models = false } = {}) {
  const source = await makeFolder();
  const destination = await makeFolder();
  const config = await makeFolder();
  const folders = [source, destination, config];
  try {
    for (const [name, photo] of Object.entries(photos)) {
      if (typeof photo === 'string') await fs.copyFile(photo, path.join(source, name));
      else await promisify(execFile)('convert', ['-size', `${photo[0]}x${photo[1]}`, 'xc:#808080', path.join(source, name)]);
    }
    await writeSettingsFile(config, { destinationDir: destination, ...settings });
    const session = await openTool({ configDir: config, failModels: !models, pickFolder: async () => source });
    return {
      ...session,
      source,
      destination,
      config,
      async close() {
        await session.close();
        for (const dir of folders) await fs.rm(dir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    for (const dir of folders) await fs.rm(dir, { recursive: true, force: true });
    throw error;
  }
}

/** Writes a settings file as the host would find it at start. */
export async function writeSettingsFile(configDir, settings) {
  await fs.mkdir(configDir, { recursive: true });
  await fs.writeFile(path.join(configDir, 'settings.json'), JSON.stringify({ settings }, null, 2));
}

/** A folder dialog answer that the test gives later: `answer(path | null)`. */
export function heldDialog() {
  let answer;
  const answered = new Promise((resolve) => (answer = resolve));
  return { pick: () => answered, answer };
}

/**
 * Starts the stand-in host and a fresh Chromium on it. `session.page` is the tool's page;
 * `session.close()` ends the browser and the host and removes the temporary folders.
 */
export async function openTool({ configDir, pickFolder, failModels = true, failOperations = [], initScript } = {}) {
  const scratch = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-session-'));
  configDir ??= path.join(scratch, 'config');
  const host = await startTestHost({ configDir, pickFolder, failModels, failOperations });
  const profileDir = path.join(scratch, 'profile');
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    viewport: { width: 1100, height: 800 },
  });
  // Measuring scripts run before the page's own, from the first load on.
  if (initScript) await context.addInitScript(initScript);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(host.url);
  return {
    host,
    page,
    configDir,
    /** The browser's profile folder, which names its main process on the command line. */
    profileDir,
    errors,
    /** Ends the browser and the host (which writes its stores, as at exit) and removes the scratch folder. */
    async close() {
      await context.close();
      await host.close();
      await fs.rm(scratch, { recursive: true, force: true });
    },
  };
}

/**
 * In the page: the header's visible items as the user reads them, without the photo's warning
 * and doubt chips and their advice, which the tests of the warnings and doubts read on their own,
 * the keys and overview buttons, which the overview tests read on their own, and the background's
 * passing progress, which tests/app/preparation.test.mjs reads.
 */
function readHeader() {
  const header = document.querySelector('header');
  if (!header) return null;
  const items = [...header.children].filter((item) => !item.matches('.photo-chips, .help, .overview, .preparing'));
  return items.map((item) => item.innerText).join(' ').replace(/\s+/g, ' ').trim();
}

/** The header's visible items, as the user reads them, warning chips aside. */
export async function headerText(page) {
  return page.evaluate(readHeader);
}

/** Waits until the header reads the given text, warning chips aside. */
export async function waitForHeader(page, text) {
  const deadline = Date.now() + 10_000;
  let shown = await headerText(page);
  while (shown !== text) {
    if (Date.now() > deadline) throw new Error(`the header reads ${JSON.stringify(shown)}, not ${JSON.stringify(text)}`);
    await new Promise((wait) => setTimeout(wait, 25));
    shown = await headerText(page);
  }
}
