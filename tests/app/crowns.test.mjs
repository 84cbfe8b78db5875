// The crown the real app frames from, on labelled portraits made harder: a second person pasted
// behind with their crown higher, and the whole picture turned 10°. Each saved photo is compared
// with the crop the framing rule gives for the labels, and with crops that are off by a little.

import assert from 'node:assert/strict';
import { copyFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { makePortraitVariants } from '../../scripts/make-portrait-variants.mjs';
import { appWorkspace, batchFolders, closeApp, convert, imageDifference, pressKeys, temporaryFolder, waitForName, writeAppSettings } from './appHarness.mjs';
import { answerFolderChooser } from './folderChooser.mjs';

// The ID-card rule at the app's default output of 600 × 800.
const headShare = 0.6;
const crownMargin = 0.08;
const aspect = 0.75;

/** The rule's crop for a crown and the labelled chin and pupils, kept inside the picture. */
function ruleCrop(label, crownY) {
  const centreX = (label.leftPupil.x + label.rightPupil.x) / 2;
  const height = Math.min((label.chin.y - crownY) / headShare, label.height, label.width / aspect);
  const width = height * aspect;
  const x = Math.min(Math.max(centreX - width / 2, 0), label.width - width);
  const y = Math.min(Math.max(crownY - crownMargin * height, 0), label.height - height);
  return { x, y, width, height };
}

/** The crop cut from the photo and scaled to the output's size, as a file beside it. */
async function cutOut(photo, crop, out) {
  const geometry = `${Math.round(crop.width)}x${Math.round(crop.height)}+${Math.round(crop.x)}+${Math.round(crop.y)}`;
  await convert(photo, '-crop', geometry, '+repage', '-resize', '600x800!', out);
  return out;
}

describe('the crown of the person in the photo, in the real app', () => {
  const space = appWorkspace();

  it('frames a portrait with someone behind by its own crown, and a head turned 10° with the top of its head in the crop', async () => {
    const { xvfb, folder } = space;
    const { photos, destination } = await batchFolders(space);
    const variants = await temporaryFolder('snipwell-variants-');
    try {
      const labels = await makePortraitVariants(variants.path, ['behind', 'turn10']);
      // Someone behind, their crown a sixth of a head higher (c47's photo holds the crop at its
      // bottom edge); a head already leaning before the picture was turned (c41).
      const cases = [
        { file: 'behind-c02.jpg', saved: '1 Behind 0001.jpg', output: '0001.jpg' },
        { file: 'behind-c47.jpg', saved: '2 Behind 0002.jpg', output: '0002.jpg' },
        { file: 'turn10-c41.jpg', saved: '3 Turned 0003.jpg', output: '0003.jpg' },
      ];
      for (const { file, saved } of cases) await copyFile(join(variants.path, file), join(photos, saved));
      await writeAppSettings(folder.path, { destinationDir: destination });

      const session = await space.start();
      const { driver } = session;
      await answerFolderChooser(xvfb.display, 'Choose the folder with the photos to crop', photos);
      for (const name of ['0001', '0002', '0003']) {
        await waitForName(driver, name);
        await pressKeys(xvfb.display, 'Snipwell', 'Return');
      }
      await driver.waitFor('return document.body.innerText.includes("Batch finished")', { what: 'the summary' });

      for (const { file, output } of cases) {
        const label = labels[file];
        const photo = join(variants.path, file);
        const own = ruleCrop(label, label.crown.y);
        const saved = join(destination, output);
        const differenceTo = async (crop, tag) => imageDifference(saved, await cutOut(photo, crop, join(folder.path, `${tag}-${output}.png`)));
        const toOwn = await differenceTo(own, 'own');
        // Off by 4 % of the height either way, and, with someone behind, framed by their crown.
        const others = [
          ['4 % higher', { ...own, y: Math.max(0, own.y - 0.04 * own.height) }],
          ['4 % lower', { ...own, y: Math.min(label.height - own.height, own.y + 0.04 * own.height) }],
          ...(label.behindCrownY === undefined ? [] : [['framed by the crown behind', ruleCrop(label, label.behindCrownY)]]),
        ];
        const seen = [`${toOwn.toFixed(4)} from the labels' crop`];
        let nearest = Infinity;
        for (const [what, crop] of others) {
          // A shift the picture's edge undoes is no other crop.
          if (Math.abs(crop.y - own.y) < 1 && Math.abs(crop.height - own.height) < 1) continue;
          const toOther = await differenceTo(crop, what.replaceAll(' ', '-'));
          seen.push(`${toOther.toFixed(4)} from the crop ${what}`);
          nearest = Math.min(nearest, toOther);
        }
        assert.ok(toOwn < nearest, `${file}: ${seen.join(', ')}`);
      }
      const { code } = await closeApp(xvfb.display, session.app);
      assert.equal(code, 0);
    } finally {
      await variants.remove();
    }
  });
});
