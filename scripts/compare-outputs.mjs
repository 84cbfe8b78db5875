// Runs two builds of the app on the same three batches of 20 portraits (default settings, the
// ICAO passport preset, names from a roster), pressing Enter on every photo, and prints whether
// every output file and the settings file left at exit are byte-identical between them. The
// folders the choosers gave ("recentFolders", kept since the choosers open where the user last
// was) are told apart from the rest of the settings file.
//
//   node scripts/compare-outputs.mjs BEFORE_BINARY [AFTER_BINARY]   (after scripts/setup.sh --tests)

import { createHash } from 'node:crypto';
import { copyFile, mkdir, readFile, readdir, rm, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { automationBinary, startXvfb, temporaryFolder, withDrivenApp } from '../tests/app/appHarness.mjs';
import { answerFolderChooser } from '../tests/app/folderChooser.mjs';
import { pressKeys } from '../tests/app/appHarness.mjs';

const [before, after = automationBinary] = process.argv.slice(2).map((path) => resolve(path));
if (!before) throw new Error('usage: compare-outputs.mjs BEFORE_BINARY [AFTER_BINARY]');
const portraits = resolve(import.meta.dirname, '../../shared/portraits');
const photoCount = 20;
const position = 'document.querySelector("header .progress")?.textContent';

const batches = {
  default: (destination) => ({ destinationDir: destination }),
  icao: (destination) => ({
    destinationDir: destination, renameRule: 'last-word', outputWidth: 827, outputHeight: 1063, jpegQuality: 92,
    framingPreset: 'icao-passport', headPercent: 75, crownPercent: 10, printDpi: 600,
  }),
  roster: (destination, roster) => ({ destinationDir: destination, rosterFile: roster, rosterMatchColumn: 'id', rosterNameColumn: 'name' }),
};

const digest = (bytes) => createHash('sha256').update(bytes).digest('hex').slice(0, 16);

/** The batch's folders, made once so that both builds see the very same paths. */
async function makeBatch(name) {
  const folder = await temporaryFolder();
  const photos = join(folder.path, 'photos');
  const destination = join(folder.path, 'out');
  await mkdir(photos);
  const lines = ['id,name'];
  for (let i = 1; i <= photoCount; i++) {
    const source = `c${String(i).padStart(2, '0')}.jpg`;
    await copyFile(join(portraits, source), join(photos, `Person ${source.slice(0, 3)} ${1000 + i}.jpg`));
    lines.push(`${1000 + i},Person number ${i}`);
  }
  const roster = join(folder.path, 'roster.csv');
  await writeFile(roster, `${lines.join('\n')}\n`);
  return { folder, photos, destination, settings: batches[name](destination, roster) };
}

async function runBatch(binary, xvfb, batch) {
  const { folder, photos, destination, settings } = batch;
  await rm(destination, { recursive: true, force: true });
  await mkdir(destination);
  for (const entry of await readdir(folder.path)) {
    if (entry.startsWith('config-') || entry === 'cache') await rm(join(folder.path, entry), { recursive: true, force: true });
  }
  await withDrivenApp({ display: xvfb.display, folder: folder.path, settings, binary }, async (_app, driver) => {
    await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
    for (let i = 1; i <= photoCount; i++) {
      await driver.waitFor(`return ${position} === "${i} / ${photoCount}" && !!document.querySelector("canvas")`, { timeout: 60000 });
      // The proposal has landed once the crop view shows this photo.
      await driver.waitFor('return !document.body.innerText.includes("Loading photo")', { timeout: 60000 });
      await pressKeys(xvfb.display, 'Snipwell', 'Return');
    }
    await driver.waitFor('return document.body.innerText.includes("Batch finished")', { timeout: 60000 });
  });
  const files = {};
  for (const file of (await readdir(destination)).sort()) files[file] = digest(await readFile(join(destination, file)));
  const configs = (await readdir(folder.path)).filter((entry) => entry.startsWith('config-'));
  const text = (await readFile(join(folder.path, configs[0], 'dev.orlenby.snipwell', 'settings.json'))).toString();
  const { recentFolders = null, ...rest } = JSON.parse(text);
  return { files, settings: text, rest: JSON.stringify(rest), recentFolders };
}

const xvfb = await startXvfb();
let same = true;
try {
  for (const name of Object.keys(batches)) {
    const batch = await makeBatch(name);
    let first;
    let second;
    try {
      first = await runBatch(before, xvfb, batch);
      second = await runBatch(after, xvfb, batch);
    } finally {
      await batch.folder.remove();
    }
    const outputsSame = JSON.stringify(first.files) === JSON.stringify(second.files);
    const settingsSame = first.settings === second.settings;
    const restSame = first.rest === second.rest;
    same &&= outputsSame && restSame;
    const recent = settingsSame ? '' : `; apart from "recentFolders" (before ${JSON.stringify(first.recentFolders)}, after ${JSON.stringify(second.recentFolders)}) ${restSame ? 'identical' : 'DIFFERENT'}`;
    console.log(`${name}: ${Object.keys(first.files).length} outputs ${outputsSame ? 'byte-identical' : 'DIFFER'}; settings file ${settingsSame ? 'byte-identical' : 'differs'}${recent}`);
    if (!outputsSame) console.log(JSON.stringify({ before: first.files, after: second.files }, null, 1));
    if (!restSame) console.log(`before:\n${first.settings}\nafter:\n${second.settings}`);
  }
} finally {
  await xvfb.stop();
}
process.exitCode = same ? 0 : 1;
