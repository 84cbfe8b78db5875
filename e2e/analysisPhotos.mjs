// Test photos made from the real portraits that Debian ships, with ImageMagick, into a temporary
// folder: as they are, scaled up to 4000 pixels, placed small in a large plain canvas, stored on
// their side with an EXIF orientation tag, two photos without a person, and two bearded portraits.

import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const astronautSource = '/usr/lib/python3/dist-packages/skimage/data/astronaut.png';
export const coffeeSource = '/usr/lib/python3/dist-packages/skimage/data/coffee.png';
export const graceSource = '/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg';

/** A labelled portrait of tests/fixtures/portraits by its number: 1 is c01.jpg. Its checks are in checks.md there. */
export const portrait = (number) => path.join(import.meta.dirname, '..', 'tests', 'fixtures', 'portraits', `c${String(number).padStart(2, '0')}.jpg`);

/** Where Grace Hopper's portrait lands in the large plain canvas, and how wide it is there. */
export const gracePlacement = { x: 2600, y: 1500, width: 800 };
/** Her portrait pasted in front of the astronaut's, scaled to 900 pixels behind her. */
export const graceInFrontPlacement = { x: 300, y: 700, width: 512 };
/** Her portrait at its own 512 pixels in the middle of a 12 MP plain canvas: a face about 90 pixels wide. */
export const graceTinyPlacement = { x: 1244, y: 1700, width: 512 };

/**
 * An EXIF block holding only an orientation tag, as an APP1 segment: "Exif", a big-endian TIFF
 * header, one IFD with one SHORT entry (0x0112) and no next IFD.
 */
export function exifOrientationSegment(orientation) {
  const tiff = Buffer.from([
    0x4d, 0x4d, 0x00, 0x2a, 0x00, 0x00, 0x00, 0x08, // "MM", 42, IFD at offset 8
    0x00, 0x01, // one entry
    0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, orientation >> 8, orientation & 0xff, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, // no next IFD
  ]);
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), tiff]);
  const length = payload.length + 2;
  return Buffer.concat([Buffer.from([0xff, 0xe1, length >> 8, length & 0xff]), payload]);
}

/** The JPEG with the EXIF segment put right after its start marker. */
export function withExifOrientation(jpeg, orientation) {
  if (jpeg[0] !== 0xff || jpeg[1] !== 0xd8) throw new Error('not a JPEG');
  return Buffer.concat([jpeg.subarray(0, 2), exifOrientationSegment(orientation), jpeg.subarray(2)]);
}

/** Makes the test photos in a new temporary folder; returns the folder. */
export async function makeAnalysisPhotos() {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'snipwell-analysis-'));
  const out = (name) => path.join(dir, name);
  await fs.copyFile(astronautSource, out('astronaut.png'));
  await fs.copyFile(graceSource, out('grace.jpg'));
  await fs.copyFile(coffeeSource, out('coffee.png'));
  // Two bearded portraits: on c30 the beard ends at the face mesh's chin point, on c21 it runs on below it.
  await fs.copyFile(portrait(30), out('beard-ending.jpg'));
  await fs.copyFile(portrait(21), out('beard-running-on.jpg'));
  await Promise.all([
    run('convert', ['-size', '800x600', 'xc:#9aa3ad', out('plain.png')]),
    run('convert', [astronautSource, '-resize', '4000x4000', '-quality', '92', out('astronaut-4000.jpg')]),
    run('convert', [graceSource, '-resize', '4000x4000', '-quality', '92', out('grace-4000.jpg')]),
    run('convert', [
      '-size', '4000x3000', 'xc:#9aa3ad',
      '(', graceSource, '-resize', `${gracePlacement.width}x`, ')',
      '-geometry', `+${gracePlacement.x}+${gracePlacement.y}`, '-composite',
      '-quality', '92', out('grace-small.jpg'),
    ]),
    run('convert', [
      '-size', '3000x4000', 'xc:#d8d8d0',
      graceSource, '-geometry', `+${graceTinyPlacement.x}+${graceTinyPlacement.y}`, '-composite',
      '-quality', '92', out('grace-tiny.jpg'),
    ]),
    run('convert', [
      '-size', '1100x1300', 'xc:#c8c8c0',
      '(', astronautSource, '-resize', '900x900', ')', '-geometry', '+100+0', '-composite',
      graceSource, '-geometry', `+${graceInFrontPlacement.x}+${graceInFrontPlacement.y}`, '-composite',
      '-quality', '92', out('grace-in-front.jpg'),
    ]),
    // Stored turned a quarter left; orientation 6 tells the decoder to turn it a quarter right.
    run('convert', [graceSource, '-rotate', '-90', '-strip', '-quality', '92', out('grace-side.raw.jpg')]),
  ]);
  const side = await fs.readFile(out('grace-side.raw.jpg'));
  await fs.writeFile(out('grace-side.jpg'), withExifOrientation(side, 6));
  await fs.rm(out('grace-side.raw.jpg'));
  return dir;
}
