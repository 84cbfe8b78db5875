// The real app facing files that are not what they seem: a named pipe as its settings file, a
// photo replaced behind its back by another of the same size with its times put back, and a photo
// replaced by a named pipe after the folder was listed.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFile, mkdir, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, it } from 'node:test';

import { closeApp, convert, pressKeys, startApp, startXvfb, stopApp, temporaryFolder, waitUntil } from './appHarness.mjs';
import { astronautSource, graceSource } from '../../e2e/analysisPhotos.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

const execFileAsync = promisify(execFile);
const photosTitle = 'Choose the folder with the photos to crop';
const position = 'document.querySelector("header .progress")?.textContent';
const nameField = 'document.querySelector("footer input")';
const centreLine = `(document.querySelector("main .center")?.textContent ?? null)`;

/** The colour of the picture's centre pixel, as "r,g,b". */
async function centreColour(path) {
  const { stdout } = await execFileAsync('convert', [path, '-gravity', 'center', '-crop', '1x1+0+0', '-depth', '8', 'txt:-']);
  const match = /\((\d+),(\d+),(\d+)/.exec(stdout);
  if (!match) throw new Error(`no colour in ${stdout}`);
  return match.slice(1, 4).map(Number);
}

describe('a named pipe as the settings file, in the real app', () => {
  let xvfb;
  let folder;
  let session;

  before(async () => {
    xvfb = await startXvfb();
    folder = await temporaryFolder();
    const settingsFolder = join(folder.path, 'config', 'dev.orlenby.snipwell');
    await mkdir(settingsFolder, { recursive: true });
    await execFileAsync('mkfifo', [join(settingsFolder, 'settings.json')]);
  });

  after(async () => {
    await stopApp(session);
    await folder?.remove();
    await xvfb?.stop();
  });

  it('reaches its first screen, says so honestly, and ends at once on a close request', async () => {
    session = await startApp(xvfb.display, folder.path);
    await session.driver.waitFor(
      `return document.body.innerText.includes(${JSON.stringify(
        'Your settings file could not be read (it is not a regular file); your settings will not be saved this time.',
      )})`,
      { what: 'the notice about the settings file', timeout: 30000 },
    );
    const asked = Date.now();
    const exit = await closeApp(xvfb.display, session.app);
    assert.equal(exit.code, 0);
    assert.ok(Date.now() - asked < 10000, `the app took ${Date.now() - asked} ms to end`);
    // Nothing was written in place of the pipe.
    assert.ok((await stat(join(folder.path, 'config', 'dev.orlenby.snipwell', 'settings.json'))).isFIFO());
  });
});

describe('photos replaced behind the app, in the real app', () => {
  let xvfb;
  let folder;
  let photos;
  let destination;
  let session;

  before(async () => {
    xvfb = await startXvfb();
    folder = await temporaryFolder();
    photos = join(folder.path, 'photos');
    destination = join(folder.path, 'out');
    await mkdir(photos);
    await mkdir(destination);
    // The replacement: one colour all over, as large as the photo, padded after its end marker
    // to the photo's byte size (a JPEG's reader stops at that marker).
    const photo = join(photos, '1 Anna 2001.jpg');
    const green = join(folder.path, 'green.jpg');
    await copyFile(graceSource, photo);
    const [width, height] = (await execFileAsync('identify', ['-format', '%w %h', photo])).stdout.split(' ').map(Number);
    await convert('-size', `${width}x${height}`, 'xc:rgb(30,200,40)', '-quality', '95', green);
    const photoBytes = await readFile(photo);
    const greenBytes = await readFile(green);
    assert.ok(greenBytes.length < photoBytes.length);
    await writeFile(green, Buffer.concat([greenBytes, Buffer.alloc(photoBytes.length - greenBytes.length)]));
    await copyFile(astronautSource, join(photos, '2 Beth 2002.png'));
    await copyFile(astronautSource, join(photos, '3 Cara 2003.png'));
    const settingsFolder = join(folder.path, 'config', 'dev.orlenby.snipwell');
    await mkdir(settingsFolder, { recursive: true });
    await writeFile(join(settingsFolder, 'settings.json'), JSON.stringify({ settings: { destinationDir: destination } }));
    session = await startApp(xvfb.display, folder.path);
    await answerFolderChooser(xvfb.display, photosTitle, photos);
    await session.driver.waitFor(`return ${position} === "1 / 3" && ${nameField}?.value === "2001"`, {
      what: 'the first photo with its name',
      timeout: 60000,
    });
    // Listed, and only the photo ahead prepared: the third is now a named pipe.
    await rm(join(photos, '3 Cara 2003.png'));
    await execFileAsync('mkfifo', [join(photos, '3 Cara 2003.png')]);
  });

  after(async () => {
    await stopApp(session);
    await folder?.remove();
    await xvfb?.stop();
  });

  it('saves the photo that is in the file now, not the one rendered ahead', async () => {
    // The page renders the output ahead once the crop has stayed still for a moment.
    await new Promise((done) => setTimeout(done, 3000));
    const photo = join(photos, '1 Anna 2001.jpg');
    const green = join(folder.path, 'green.jpg');
    // As `cp -p` of a file with the photo's times: same inode, same size, same modification time.
    await execFileAsync('touch', ['-r', photo, green]);
    const before = await stat(photo);
    await execFileAsync('cp', ['-p', green, photo]);
    const after = await stat(photo);
    assert.deepEqual([after.ino, after.size, after.mtimeMs], [before.ino, before.size, before.mtimeMs]);

    await pressKeys(xvfb.display, 'Snipwell', 'Return');
    await waitUntil(async () => (await readdir(destination)).includes('2001.jpg'), { what: '2001.jpg written' });
    const [r, g, b] = await centreColour(join(destination, '2001.jpg'));
    assert.ok(Math.abs(r - 30) < 20 && Math.abs(g - 200) < 20 && Math.abs(b - 40) < 20, `the output's centre is ${r},${g},${b}`);
  });

  it('says a photo replaced by a named pipe cannot be opened, instead of loading it for ever', async () => {
    const { driver } = session;
    await driver.waitFor(`return ${position} === "2 / 3" && ${nameField}?.value === "2002"`, {
      what: 'the second photo',
      timeout: 60000,
    });
    await pressKeys(xvfb.display, 'Snipwell', 'Right');
    await driver.waitFor(`return ${position} === "3 / 3" && ${centreLine} === "Could not open this photo: it is not a regular file"`, {
      what: 'the third photo saying why it cannot be opened',
      timeout: 20000,
    });
    const exit = await closeApp(xvfb.display, session.app);
    assert.equal(exit.code, 0);
  });
});
