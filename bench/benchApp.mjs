// For the benchmarks that drive the real app: a run of a build with a settings folder of its own,
// whose destination is the benchmark's, and its end.

import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { freePort, launchApp } from '../tests/app/appHarness.mjs';

/** Starts `binary` on the display with fresh settings whose destination is `output`; gives the app and its inspector's port. */
export async function launchWithSettings(binary, xvfb, folder, output) {
  const configHome = join(folder, `config-${Math.random().toString(36).slice(2)}`);
  await mkdir(join(configHome, 'dev.orlenby.snipwell'), { recursive: true });
  await writeFile(join(configHome, 'dev.orlenby.snipwell', 'settings.json'), JSON.stringify({ settings: { destinationDir: output } }));
  const inspectorPort = await freePort();
  const app = launchApp({ display: xvfb.display, configHome, cacheHome: join(folder, 'cache'), inspectorPort, binary });
  return { app, inspectorPort };
}

/** Ends the driver, then the app if it is still running. */
export async function endApp(app, driver) {
  await driver.stop();
  if (app.process.exitCode === null) {
    app.process.kill('SIGTERM');
    await app.exited;
  }
}
