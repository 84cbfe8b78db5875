// The analysis with the real MediaPipe models in headless Chromium, on real portraits and on
// photos made from them: the face is found, the crown line measured on the person mask, and the
// proposed crop frames the head as an ID photo; photos without a person get the default crop. Each
// result carries its doubts: none for a portrait framed by the rule, the reason for any other,
// among them a beard that ends where the mesh put the chin.

import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { buildHarness, openHarness } from './analysisHarness.mjs';
import { graceInFrontPlacement, gracePlacement, graceTinyPlacement, makeAnalysisPhotos } from './analysisPhotos.mjs';

/** Where the crown and chin really are in the original portraits, read off the images by eye. */
const portraits = {
  astronaut: { width: 512, crown: [10, 25], chin: [168, 186] },
  grace: { width: 512, crown: [18, 45], chin: [322, 346] },
};

/** The photos with a face: which portrait, and how many of its pixels make one of the photo's. */
const withFace = [
  { name: 'astronaut.png', portrait: 'astronaut', size: [512, 512] },
  { name: 'astronaut-4000.jpg', portrait: 'astronaut', size: [4000, 4000] },
  { name: 'grace.jpg', portrait: 'grace', size: [512, 600] },
  { name: 'grace-4000.jpg', portrait: 'grace', size: [3413, 4000] },
  { name: 'grace-side.jpg', portrait: 'grace', size: [512, 600] },
];

function assertWithin(value, [low, high], what) {
  assert.ok(value >= low && value <= high, `${what} ${value} not within ${low}…${high}`);
}

function assertNear(value, expected, tolerance, what) {
  assert.ok(Math.abs(value - expected) <= tolerance, `${what} ${value} not within ${tolerance} of ${expected}`);
}

/** The face and crown line that the pipeline framed, in source pixels. */
function inSource(result) {
  const back = 1 / result.scale;
  return { crown: result.crownLine * back, chin: result.face.chinY * back, faceTop: result.face.faceTopY * back, centerX: result.face.centerX * back };
}

/** Checks an ID-photo crop: 60 % head, crown near 8 % and chin near 68 % (a clamped crop shifts both). */
function assertIdFraming(result, aspect, shiftTolerance) {
  const { crop } = result;
  const { crown, chin, faceTop } = inSource(result);
  assert.equal(result.faceFound, true);
  assert.equal(result.sameImage, true);
  assert.notEqual(result.crownLine, null, 'crown line measured');
  const span = chin - faceTop;
  assertWithin(crown, [faceTop - 1.5 * span, faceTop], 'measured crown (accepted by framing)');
  assertNear(crop.width / crop.height, aspect, 1e-9, 'aspect');
  assertNear((chin - crown) / crop.height, 0.6, 1e-6, 'head share of the crop');
  assertNear((crown - crop.y) / crop.height, 0.08, shiftTolerance, 'crown position');
  assertNear((chin - crop.y) / crop.height, 0.68, shiftTolerance, 'chin position');
  assert.ok(crop.x >= 0 && crop.y >= 0, 'crop starts inside the photo');
  assert.ok(crop.x + crop.width <= result.width + 1e-6 && crop.y + crop.height <= result.height + 1e-6, 'crop ends inside the photo');
}

describe('photo analysis with the real models in Chromium', { timeout: 300_000 }, () => {
  let photoDir;
  let harness;
  const results = new Map();
  const analyzed = async (name) => {
    if (!results.has(name)) results.set(name, await harness.analyze(name));
    return results.get(name);
  };

  before(async () => {
    photoDir = await makeAnalysisPhotos();
    await buildHarness();
    harness = await openHarness(photoDir);
  });

  after(async () => {
    await harness?.close();
    if (photoDir) await fs.rm(photoDir, { recursive: true, force: true });
  });

  test('reads each bitmap back as it is, although the reads of one size share a canvas', async () => {
    // Opaque red, then clear, then opaque blue: a clear bitmap read over the red one would come back red.
    const colours = [
      [255, 0, 0, 255],
      [0, 0, 0, 0],
      [0, 0, 255, 255],
      [0, 0, 0, 0],
    ];
    assert.deepEqual(await harness.readBackInTurn(colours), colours);
  });

  test('frees the pixels read of a bitmap once they are let go of, and reads them anew after', async () => {
    assert.deepEqual(await harness.readForgetRead([10, 200, 30, 255]), { heldAfter: 0, again: [10, 200, 30, 255] });
  });

  test('sets up the face models and the segmenter', () => {
    assert.deepEqual({ faceModels: harness.setup.faceModels, segmenter: harness.setup.segmenter }, { faceModels: 'ok', segmenter: 'ok' });
  });

  for (const { name, portrait, size } of withFace) {
    test(`frames the face in ${name} with the crown line measured`, async () => {
      const result = await analyzed(name);
      assert.deepEqual([result.width, result.height], size, 'decoded upright at its size');
      // These portraits are framed tight, so the crop is pushed down to the top edge a little.
      assertIdFraming(result, 0.75, 0.03);
      const toOriginal = portraits[portrait].width / size[0];
      const { crown, chin } = inSource(result);
      assertWithin(crown * toOriginal, portraits[portrait].crown, 'crown line in the original');
      assertWithin(chin * toOriginal, portraits[portrait].chin, 'chin in the original');
      assert.deepEqual(result.doubts, [], 'sure');
    });
  }

  for (const [variant, original] of [
    ['astronaut-4000.jpg', 'astronaut.png'],
    ['grace-4000.jpg', 'grace.jpg'],
    ['grace-side.jpg', 'grace.jpg'],
  ]) {
    test(`proposes for ${variant} the crop of ${original}, at its scale`, async () => {
      const big = await analyzed(variant);
      const small = await analyzed(original);
      const factor = small.height / big.height;
      for (const edge of ['x', 'y', 'width', 'height']) {
        assertNear(big.crop[edge] * factor, small.crop[edge], 0.02 * small.crop.height, edge);
      }
    });
  }

  test('finds a small person in a large plain canvas through the window search', async () => {
    const result = await analyzed('grace-small.jpg');
    assert.equal(result.scale, 0.256);
    assert.equal(result.windowSearch, true, 'the whole-photo pass missed the small face');
    // Nothing clamps this crop, so the crown sits at 8 % and the chin at 68 %.
    assertIdFraming(result, 0.75, 0.005);
    const { crown, chin, centerX } = inSource(result);
    const toOriginal = portraits.grace.width / gracePlacement.width;
    assertWithin((crown - gracePlacement.y) * toOriginal, [portraits.grace.crown[0], 75], 'crown line in the original');
    assertWithin((chin - gracePlacement.y) * toOriginal, portraits.grace.chin, 'chin in the original');
    assertWithin((centerX - gracePlacement.x) * toOriginal, [240, 290], 'eye midpoint in the original');
    assert.deepEqual(result.doubts, [], 'sure');
  });

  test('finds a face too small for the person mask through the tiles, and frames it', async () => {
    const result = await analyzed('grace-tiny.jpg');
    assert.equal(result.windowSearch, true, 'the whole-photo pass missed the small face');
    assert.equal(result.faceFound, true);
    const { crop } = result;
    const { chin, centerX } = inSource(result);
    const toOriginal = portraits.grace.width / graceTinyPlacement.width;
    const original = (value, origin) => (value - origin) * toOriginal;
    assertWithin(original(chin, graceTinyPlacement.y), portraits.grace.chin, 'chin in the original');
    assertWithin(original(centerX, graceTinyPlacement.x), [240, 290], 'eye midpoint in the original');
    // The crop's top edge is 8 % above the crown, wherever it was read: within the hat's reach.
    assertWithin(original(crop.y + 0.08 * crop.height, graceTinyPlacement.y), [portraits.grace.crown[0], 75], 'crown in the original');
    assertNear((chin - crop.y) / crop.height, 0.68, 0.005, 'chin position');
    assert.deepEqual(result.doubts, ['The face was found only by the search for small faces']);
  });

  test('frames the person in front when another stands behind, and counts the other face', async () => {
    const result = await analyzed('grace-in-front.jpg');
    assert.equal(result.faceFound, true);
    assert.equal(result.faces.otherFaces, 1);
    const { crop } = result;
    const { chin, centerX } = inSource(result);
    assertWithin(chin - graceInFrontPlacement.y, portraits.grace.chin, 'chin in the original');
    assertWithin(centerX - graceInFrontPlacement.x, [240, 290], 'eye midpoint in the original');
    // The crown is hers, measured or estimated, never the hair of the person behind.
    assertWithin(crop.y + 0.08 * crop.height - graceInFrontPlacement.y, [portraits.grace.crown[0], 75], 'crown in the original');
    // Her double behind is nearly as large: which of them is meant needs a look.
    assert.ok(result.doubts.includes('Two faces of similar size: is the right person in the crop?'), result.doubts.join('; '));
  });

  test('frames at another output aspect', async () => {
    const result = await harness.analyze('grace-small.jpg', { width: 600, height: 600 });
    assertIdFraming(result, 1, 0.005);
  });

  // Grace's own portrait, whole or placed whole in a larger canvas, and the same pixels scaled: the
  // face is found on the whole copy, in a window on the person, or through the tiles, and its mesh
  // must come back to the photo's pixels from each.
  for (const [name, foundBy, scale] of [
    ['grace-4000.jpg', 'whole', 4000 / 600],
    ['grace-small.jpg', 'window', gracePlacement.width / portraits.grace.width],
    ['grace-tiny.jpg', 'tiles', 1],
  ]) {
    test(`measures the eyes of ${name}, found ${foundBy === 'whole' ? 'on the whole copy' : `by the ${foundBy}`}, in the photo's own pixels`, async () => {
      const result = await analyzed(name);
      const original = await analyzed('grace.jpg');
      assert.equal(result.faces.foundBy, foundBy);
      const eyes = (analysis) => analysis.checks.find((check) => check.kind === 'resolution');
      assertNear(eyes(result).value / scale, eyes(original).value, 0.06 * eyes(original).value, 'eye distance at the original scale');
      assert.deepEqual(Object.keys(eyes(result)).sort(), ['kind', 'passed', 'threshold', 'value']);
      assert.equal(eyes(result).threshold, 90);
      // The head is as upright on each as on the original.
      const pose = (analysis) => analysis.checks.find((check) => check.kind === 'head-pose').value;
      assertNear(pose(result), pose(original), 3, 'head pose');
    });
  }

  // c30's mesh chin sits where its beard ends, below the jaw; c21's inside a beard that runs on.
  for (const [name, expected] of [
    ['beard-ending.jpg', true],
    ['beard-running-on.jpg', false],
  ]) {
    test(`${expected ? 'doubts' : 'trusts'} the chin of ${name}`, async () => {
      const result = await analyzed(name);
      assert.equal(result.faces.foundBy, 'whole');
      assert.ok(result.faces.chin.aboveChin >= 2.8, `a beard's texture above the chin point: ${result.faces.chin.aboveChin}`);
      assert.equal(result.faces.chin.belowChin <= 0.5, expected, `texture below the point: ${result.faces.chin.belowChin}`);
      assert.equal(result.doubts.includes('A beard may hide the chin'), expected, result.doubts.join('; '));
    });
  }

  for (const [name, crop] of [
    ['coffee.png', { x: 150, y: 0, width: 300, height: 400 }],
    ['plain.png', { x: 175, y: 0, width: 450, height: 600 }],
  ]) {
    test(`proposes the default crop without a face for ${name}`, async () => {
      const result = await analyzed(name);
      assert.equal(result.faceFound, false);
      assert.equal(result.sameImage, true);
      assert.deepEqual(result.crop, crop);
      assert.deepEqual(result.checks, []);
      assert.deepEqual(result.doubts, ['No face found']);
    });
  }

  test('logs no errors beyond the runtime’s own information lines', () => {
    assert.deepEqual(harness.errors.filter((text) => !text.startsWith('INFO:')), []);
  });
});
