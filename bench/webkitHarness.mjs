// Opens the analysis harness in WebKitGTK (the engine of the app) through WebKitWebDriver and
// its MiniBrowser, under Xvfb, with the same interface as the Chromium harness.

import { spawn } from 'node:child_process';
import { startServer } from '../e2e/analysisHarness.mjs';
import { freePort, startXvfb, stopProcess, waitUntil } from '../tests/app/appHarness.mjs';

const miniBrowser = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

export async function openWebKitHarness(photoDir) {
  const server = await startServer(photoDir);
  const xvfb = await startXvfb();
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, DISPLAY: xvfb.display },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const base = `http://127.0.0.1:${port}`;
  const close = async () => {
    await stopProcess(driver);
    await xvfb.stop();
    await server.close();
  };
  try {
    await waitUntil(() => fetch(`${base}/status`).then((r) => r.ok), { what: 'WebKitWebDriver' });
    const created = await fetch(`${base}/session`, {
      method: 'POST',
      body: JSON.stringify({
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation'] } },
        },
      }),
    }).then((r) => r.json());
    const session = `${base}/session/${created.value.sessionId}`;
    const command = async (path, body) => {
      const reply = await fetch(`${session}${path}`, { method: 'POST', body: JSON.stringify(body) }).then((r) => r.json());
      if (reply.value?.error) throw new Error(`${reply.value.error}: ${reply.value.message}`);
      return reply.value;
    };
    const execute = (script, ...args) => command('/execute/sync', { script, args });
    await command('/timeouts', { script: 600_000 });
    await command('/url', { url: server.url });
    await waitUntil(() => execute('return window.analysisHarness !== undefined'), { timeout: 30_000 });
    const setup = await execute('return window.analysisHarness.setup');
    return {
      setup,
      execute,
      userAgent: () => execute('return navigator.userAgent'),
      analyze: (name, output) => execute('return window.analysisHarness.analyze(arguments[0], arguments[1] ?? undefined)', name, output ?? null),
      benchmark: (name, runs) => execute('return window.analysisHarness.benchmark(...arguments)', name, runs),
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}
