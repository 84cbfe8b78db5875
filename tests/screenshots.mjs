// Where the tests put their pictures of the screen: one folder for the run, inside the build
// folder (or SNIPWELL_SCREENSHOTS), never fixed names in the system's temporary folder.

import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

export const screenshotFolder = resolve(
  process.env.SNIPWELL_SCREENSHOTS ?? join(import.meta.dirname, '..', 'build', 'screenshots'),
);
mkdirSync(screenshotFolder, { recursive: true });

/** The path of the picture named `name` (without extension) in this run's folder. */
export function screenshotPath(name) {
  return join(screenshotFolder, `${name}.png`);
}
