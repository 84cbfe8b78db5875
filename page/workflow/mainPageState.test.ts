import { beforeEach, describe, expect, it, vi } from 'vitest';

// Every outside step is logged here, so the tests can see the order of start-up.
const calls = vi.hoisted(() => [] as string[]);
const host = vi.hoisted(() => ({
  stored: undefined as unknown,
  /** What the host says of the settings file at its first open. */
  storeProblem: null as { keptAs: string; writable: boolean; reason: string } | null,
  folder: null as string | null,
  names: [] as string[],
  faceModels: true,
  /** When set, the face models' set-up waits for it. */
  modelsHeld: null as Promise<void> | null,
  /** Files in the destination by path, each with its identity; every write gives a new one. */
  files: new Map<string, string>(),
  writes: [] as string[],
  /** When set, the next write waits for it. */
  heldWrite: null as Promise<void> | null,
  prepared: [] as string[],
  /** Photos the foreground cannot open. */
  unpreparable: new Set<string>(),
  /** What the analysis measured of each photo, by path; none for the rest. */
  facts: new Map<string, unknown>(),
  /** The analysis's doubts about each photo's proposal, by path; none when not given. */
  doubts: {} as Record<string, string[]>,
  /** The quality the host says it saved at; null for the quality asked. */
  savedQuality: null as number | null,
}));

vi.mock('../analysis/faceLocators', () => ({
  faceLandmarkerModel: '/m/landmarker',
  faceDetectorModel: '/m/detector',
  loadFaceModels: vi.fn(async () => {
    calls.push('faceModels');
    await host.modelsHeld;
    if (!host.faceModels) throw new Error('no model');
  }),
}));
vi.mock('../analysis/visionRuntime', () => ({ prepareVisionRuntime: vi.fn(), prefetchModel: vi.fn() }));
vi.mock('../analysis/personSegmenter', () => ({
  segmenterModel: '/m/segmenter',
  loadSegmenter: vi.fn(async () => {
    calls.push('segmenter');
  }),
}));
const openedEarly = vi.hoisted(() => ({ paths: [] as string[] }));
vi.mock('../preparation/openedEarly', () => ({ openEarly: vi.fn((path: string) => void openedEarly.paths.push(path)) }));
// The background's own open and analysis, at the analysis's size: each photo gets the crop of
// the whole picture, moved right by one pixel, so a test tells it from the foreground's.
const background = vi.hoisted(() => ({ analysed: [] as string[], unopenable: new Set<string>() }));
vi.mock('../analysis/analyzePhoto', () => ({
  warmUpModels: vi.fn(async () => {}),
  maxAnalysisSide: 1024,
  analyzePhoto: vi.fn(async (image: { path: string; width: number; height: number }, output: { width: number; height: number }) => {
    background.analysed.push(image.path);
    const height = (image.width * output.height) / output.width;
    return { image, crop: { x: 1, y: 0, width: image.width, height }, faceFound: true, faces: null, facts: null, checks: [], doubts: [] };
  }),
}));
vi.mock('../preparation/photoPicture', () => ({
  openPhoto: vi.fn(async (path: string) => {
    if (background.unopenable.has(path)) throw new Error(`cannot open ${path}: No such file or directory`);
    return { path, picture: { close: vi.fn() }, width: 300, height: 400 };
  }),
}));
vi.mock('../preparation/cropThumbnail', () => ({
  cropThumbnail: vi.fn(async (image: { path: string }, crop: { x: number }) => `blob:${image.path}@${crop.x}`),
}));
// Photos are prepared at once, each with its own image, so the tests follow what goes on screen.
vi.mock('../preparation/photoCache', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../preparation/photoCache')>()),
  preparePhoto: vi.fn(async (path: string, output: () => { width: number; height: number }, modelsSetUp: Promise<void> = Promise.resolve()) => {
    await modelsSetUp;
    if (host.unpreparable.has(path)) throw new Error('the picture is damaged: VipsJpeg: Premature end of input file');
    host.prepared.push(path);
    const width = 300;
    const height = (width * output().height) / output().width;
    const facts = host.facts.get(path) ?? null;
    return { image: { path, picture: { close: vi.fn() }, width, height }, crop: { x: 0, y: 0, width, height }, faceFound: true, faces: null, facts, checks: [], doubts: host.doubts[path] ?? [] };
  }),
}));
vi.mock('../host/hostBridge', () => ({
  storeOpen: vi.fn(async () => (calls.push('storeOpen'), 1)),
  storeGet: vi.fn(async () => (host.stored === undefined ? [null, false] : [host.stored, true])),
  storeSet: vi.fn(),
  storeSave: vi.fn(),
  storeProblem: vi.fn(async () => host.storeProblem),
  pickFolder: vi.fn(async (title: string) => (calls.push(`pickFolder ${title}`), host.folder)),
  listDirectory: vi.fn(async (folder: string) =>
    host.names.map((name) => ({ name, path: `${folder}/${name}`, isFile: true, isDirectory: false, isSymlink: false })),
  ),
  joinPath: vi.fn(async (...parts: string[]) => parts.join('/')),
  fileExists: vi.fn(async (path: string) => host.files.has(path)),
  fileIdentity: vi.fn(async (path: string) => host.files.get(path) ?? null),
  renderOutput: vi.fn(async (request: { quality: number; width: number; height: number; dpi: number | null }) => ({
    bytes: new Uint8Array([0xff, 0xd8]),
    quality: host.savedQuality ?? request.quality,
    width: request.width,
    height: request.height,
    dpi: request.dpi,
  })),
  renderSheet: vi.fn(async () => new Uint8Array([0xff, 0xd8, 0x5e])),
  writeFile: vi.fn(async (path: string, _bytes: Uint8Array, options: { replace?: boolean } = {}) => {
    await host.heldWrite;
    if (options.replace === false && host.files.has(path)) throw Object.assign(new Error('File exists'), { code: 'EEXIST' });
    host.writes.push(path);
    host.files.set(path, `write ${host.writes.length}`);
    return host.files.get(path);
  }),
}));

import { MainPageState } from './mainPageState.svelte';
import type { PhotoFacts } from '../checks/photoFacts';
import { goodFacts } from '../checks/factsFixture';
import { overviewTiles } from '../batch/overviewTiles';
import { saveAllPlan } from '../batch/saveAllPlan';

beforeEach(() => {
  calls.length = 0;
  host.stored = { destinationDir: '/out' };
  host.storeProblem = null;
  host.folder = '/in';
  host.names = ['a.jpg', 'b.jpg', 'c.jpg'];
  host.faceModels = true;
  host.modelsHeld = null;
  host.files = new Map();
  host.writes = [];
  host.heldWrite = null;
  host.prepared = [];
  host.unpreparable = new Set();
  host.facts = new Map();
  host.doubts = {};
  host.savedQuality = null;
  openedEarly.paths = [];
  background.analysed = [];
  background.unopenable = new Set();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

async function croppingPage(): Promise<MainPageState> {
  const page = new MainPageState();
  await page.start();
  expect(page.state).toBe('cropping');
  return page;
}

/** Waits until the photo at the index is on screen. */
async function shown(page: MainPageState, index: number): Promise<void> {
  await vi.waitFor(() => expect([page.currentIndex, (page.image as unknown as { path: string } | null)?.path]).toEqual([index, page.photos[index].path]));
}

const key = (value: string, target: object | null = null, repeat = false) =>
  ({ key: value, target, repeat, preventDefault: vi.fn() }) as unknown as KeyboardEvent;

describe('start-up', () => {
  it('asks for photos while the models are set up, and analyses the first photo once they are', async () => {
    let modelsLoaded!: () => void;
    host.modelsHeld = new Promise((done) => (modelsLoaded = done));
    const page = new MainPageState();
    const started = page.start();
    await vi.waitFor(() => expect(page.state).toBe('cropping'));
    expect(calls).toEqual(['faceModels', 'storeOpen', 'pickFolder Choose the folder with the photos to crop']);
    expect(page.photos.map((entry) => entry.path)).toEqual(['/in/a.jpg', '/in/b.jpg', '/in/c.jpg']);
    // The first photo started opening before the batch was sorted.
    expect(openedEarly.paths).toEqual(['/in/a.jpg']);
    // No face detection yet, but no warning either: the photo waits for the models.
    expect([page.visionSettingUp, page.faceDetectionReady, page.image]).toEqual([true, false, null]);
    expect(host.prepared).toEqual([]);

    modelsLoaded();
    await started;
    expect(calls.slice(3)).toEqual(['segmenter']);
    expect([page.visionSettingUp, page.faceDetectionReady]).toEqual([false, true]);
    await shown(page, 0);
  });

  it('shows the first-run screen without waiting for the models', async () => {
    host.modelsHeld = new Promise(() => {});
    host.stored = undefined;
    const page = new MainPageState();
    await page.start();
    expect([page.state, page.visionSettingUp]).toEqual(['first-run', true]);
  });

  it.each([
    ['no stored record', undefined],
    ['a stored null folder', { destinationDir: null, outputWidth: 900 }],
    ['an empty folder name', { destinationDir: '' }],
  ])('enters the first run with %s', async (_, stored) => {
    host.stored = stored;
    const page = new MainPageState();
    await page.start();
    expect(page.state).toBe('first-run');
    expect(calls.some((call) => call.startsWith('pickFolder'))).toBe(false);
  });

  it('says on the first run that a damaged settings file was kept aside', async () => {
    host.stored = undefined;
    host.storeProblem = { keptAs: 'settings.json.damaged-20261216-101500', writable: true, reason: 'it is not a settings record' };
    const page = new MainPageState();
    await page.start();
    expect(page.state).toBe('first-run');
    expect(page.settingsNotice).toBe('Your settings file could not be read; it was kept as settings.json.damaged-20261216-101500.');
  });

  it('goes on idle, saying so, when the settings file cannot be read at all', async () => {
    host.stored = undefined;
    host.storeProblem = { keptAs: 'settings.json', writable: false, reason: 'it is not a regular file' };
    const page = new MainPageState();
    await page.start();
    expect([page.state, page.failureMessage]).toEqual([
      'idle',
      'Your settings file could not be read (it is not a regular file); your settings will not be saved this time.',
    ]);
  });

  it('goes on without face models and logs why', async () => {
    host.faceModels = false;
    const page = new MainPageState();
    await page.start();
    await page.visionSetUpEnded();
    expect(calls).toContain('segmenter');
    expect(page.visionSettingUp).toBe(false);
    expect(page.faceDetectionReady).toBe(false);
    expect(console.error).toHaveBeenCalledWith('face detector unavailable', expect.any(Error));
  });
});

describe('moving through the batch', () => {
  it('steps, skips only pending photos, and ends with the summary', async () => {
    const page = await croppingPage();
    page.previousPhoto();
    expect(page.currentIndex).toBe(0);
    page.skipPhoto();
    expect(page.currentIndex).toBe(1);
    page.nextPhoto();
    page.nextPhoto();
    expect(page.state).toBe('done');
    expect(page.skippedPhotos.map((entry) => entry.fileName)).toEqual(['a.jpg']);
    page.goBack();
    expect([page.state, page.currentIndex]).toEqual(['cropping', 2]);
    expect(page.photos[0].status).toBe('skipped');
  });

  it('a cancelled prompt keeps the batch and the empty-folder message', async () => {
    const page = await croppingPage();
    host.names = [];
    await page.chooseFolder();
    expect(page.idleMessage).toBe('No JPG or PNG files in that folder — pick another one.');
    host.folder = null;
    await page.chooseFolder();
    expect([page.state, page.idleMessage]).toEqual(['idle', 'No JPG or PNG files in that folder — pick another one.']);
  });
});

describe('handleKey', () => {
  const field = { tagName: 'INPUT', type: 'text' };
  const radio = { tagName: 'INPUT', type: 'radio' };
  it.each([
    ['ArrowRight', null, 1],
    ['ArrowRight', radio, 1],
    ['ArrowRight', field, 0],
    ['s', null, 1],
    ['S', null, 1],
    ['s', field, 0],
    ['x', null, 0],
  ])('%s from %j moves to photo %i', async (value, target, index) => {
    const page = await croppingPage();
    page.handleKey(key(value, target));
    expect(page.currentIndex).toBe(index);
  });

  it.each([
    ['Shift', { shiftKey: true }],
    ['Alt+Shift', { shiftKey: true, altKey: true }],
  ])('%s+arrows are left to the crop and do not move through the batch', async (_name, modifiers) => {
    const page = await croppingPage();
    page.handleKey({ ...key('ArrowRight'), ...modifiers } as KeyboardEvent);
    page.handleKey({ ...key('ArrowLeft'), ...modifiers } as KeyboardEvent);
    expect(page.currentIndex).toBe(0);
  });

  it('a held key moves on but never saves or skips', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    for (const value of ['Enter', 's', 'S']) page.handleKey(key(value, null, true));
    expect([page.currentIndex, page.photos[0].status, host.writes]).toEqual([0, 'pending', []]);
    page.handleKey(key('ArrowRight', null, true));
    expect(page.currentIndex).toBe(1);
  });

  it('Enter suppresses the default action even in the name field', async () => {
    const page = await croppingPage();
    const enter = key('Enter', field);
    page.handleKey(enter);
    expect(enter.preventDefault).toHaveBeenCalled();
  });

  it('Enter on a focused button leaves it to the button, pressed once while held, and saves nothing', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    const skipButton = { tagName: 'BUTTON', type: 'button' };
    const first = key('Enter', skipButton);
    const held = key('Enter', skipButton, true);
    page.handleKey(first);
    page.handleKey(held);
    expect([first.preventDefault, held.preventDefault].map((spy) => vi.mocked(spy).mock.calls.length)).toEqual([0, 1]);
    await Promise.resolve();
    expect(host.writes).toEqual([]);
  });

  it.each([
    ['the settings screen', (page: MainPageState) => (page.settingsOpen = true)],
    [
      'the overwrite question',
      (page: MainPageState) =>
        (page.pendingOverwrite = {
          path: '/out/a.jpg',
          sheetPath: null,
          existing: ['/out/a.jpg'],
          photoExists: true,
          photo: { index: 0, image: page.image!, crop: page.crop, path: '/in/a.jpg' },
          name: 'a',
          failure: null,
        }),
    ],
    ['the summary', (page: MainPageState) => (page.state = 'done')],
  ])('does nothing while %s is up', async (_, open) => {
    const page = await croppingPage();
    open(page);
    const enter = key('Enter');
    for (const event of [key('ArrowRight'), key('s'), enter]) page.handleKey(event);
    expect(page.currentIndex).toBe(0);
    expect(page.photos[0].status).toBe('pending');
    expect(enter.preventDefault).not.toHaveBeenCalled();
  });
});

describe('onSettingsClosed', () => {
  it('asks for photos after the first run and keeps the screen until the prompt answers', async () => {
    host.stored = undefined;
    const page = new MainPageState();
    await page.start();
    page.onSettingsClosed(true);
    expect(page.state).toBe('first-run');
    await vi.waitFor(() => expect(page.state).toBe('cropping'));
  });

  it('closes the screen and keeps the position after a save while cropping', async () => {
    const page = await croppingPage();
    page.nextPhoto();
    page.openSettings();
    page.onSettingsClosed(true);
    expect([page.settingsOpen, page.state, page.currentIndex, page.image]).toEqual([false, 'cropping', 1, null]);
  });

  it('prepares the current photo again under the new settings when they are saved while cropping', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    const { settingsStore } = await import('../settings/settings');
    settingsStore.update((settings) => ({ ...settings, outputWidth: 400, outputHeight: 400 }));
    page.openSettings();
    page.onSettingsClosed(true);
    await shown(page, 0);
    expect(host.prepared.filter((path) => path === '/in/a.jpg')).toHaveLength(2);
    expect(page.crop).toEqual({ x: 0, y: 0, width: 300, height: 300 });
  });

  it('frames the photo again at the new shape when the size changed on the summary', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    page.nextPhoto();
    page.nextPhoto();
    await shown(page, 2);
    page.nextPhoto();
    expect(page.state).toBe('done');
    const { settingsStore } = await import('../settings/settings');
    settingsStore.update((settings) => ({ ...settings, outputWidth: 400, outputHeight: 400 }));
    page.openSettings();
    page.onSettingsClosed(true);
    page.goBack();
    await shown(page, 2);
    expect(host.prepared.filter((path) => path === '/in/c.jpg')).toHaveLength(2);
    expect(page.crop).toEqual({ x: 0, y: 0, width: 300, height: 300 });
  });

  it('keeps a finished batch as it was when a roster is chosen on its summary, and names by it after Go back', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    for (const _ of page.photos) page.nextPhoto();
    expect(page.state).toBe('done');
    const roster = { kind: 'failed' as const, message: 'Could not read the roster' };
    page.openSettings();
    page.useRoster(roster);
    page.onSettingsClosed(true);
    expect(page.batch.roster).toEqual({ kind: 'none' });
    page.goBack();
    expect(page.batch.roster).toBe(roster);
  });

  it('gives the batch on screen the roster saved while cropping', async () => {
    const page = await croppingPage();
    const roster = { kind: 'failed' as const, message: 'Could not read the roster' };
    page.openSettings();
    page.useRoster(roster);
    expect(page.batch.roster).toBe(roster);
  });
});

describe('saving from the page', () => {
  it('writes under the name in the field, marks the photo and shows the next one', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    page.name = ' A ';
    await page.savePhoto();
    expect(host.writes).toEqual(['/out/A.jpg']);
    expect(page.photos[0]).toMatchObject({ status: 'saved', savedAs: 'A.jpg' });
    await shown(page, 1);
  });

  it("re-saves a photo's own last output without asking, until a new batch starts", async () => {
    const page = await croppingPage();
    await shown(page, 0);
    page.name = 'A';
    await page.savePhoto();
    page.previousPhoto();
    await shown(page, 0);
    expect(page.name).toBe('A');
    await page.savePhoto();
    expect([host.writes, page.pendingOverwrite]).toEqual([['/out/A.jpg', '/out/A.jpg'], null]);

    await page.chooseFolder();
    await shown(page, 0);
    page.name = 'A';
    await page.savePhoto();
    expect([host.writes.length, page.pendingOverwrite?.path]).toEqual([2, '/out/A.jpg']);
    page.cancelOverwrite();
    expect([page.pendingOverwrite, page.currentIndex, page.photos[0].status]).toEqual([null, 0, 'pending']);
  });

  it("asks before a photo's re-save replaces what another photo wrote over its file since", async () => {
    const page = await croppingPage();
    await shown(page, 0);
    page.name = 'X';
    await page.savePhoto();
    await shown(page, 1);
    page.name = 'X';
    await page.savePhoto();
    expect(page.pendingOverwrite).toMatchObject({ path: '/out/X.jpg', photo: { index: 1 } });
    await page.overwrite();
    await shown(page, 2);
    page.previousPhoto();
    page.previousPhoto();
    await shown(page, 0);
    expect(page.name).toBe('X');
    await page.savePhoto();
    expect(page.pendingOverwrite).toMatchObject({ path: '/out/X.jpg', photo: { index: 0 } });
    expect(host.writes).toEqual(['/out/X.jpg', '/out/X.jpg']);
  });

  it('holds Skip and the moves while a write runs, then moves on once', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    let finishWrite!: () => void;
    host.heldWrite = new Promise((resolve) => (finishWrite = resolve));
    const saved = page.savePhoto();
    await vi.waitFor(() => expect(page.saving).toBe(true));
    page.skipPhoto();
    for (const value of ['ArrowRight', 'ArrowLeft', 's', 'Enter']) page.handleKey(key(value));
    expect([page.currentIndex, page.photos[0].status]).toEqual([0, 'pending']);
    finishWrite();
    await saved;
    expect([page.saving, page.currentIndex, page.photos[0].status]).toEqual([false, 1, 'saved']);
    expect(host.writes).toEqual(['/out/a.jpg']);
  });
});

describe('saving with a print sheet and a file-size cap', () => {
  it("writes the sheet beside the photo and takes both as the photo's own at its re-save", async () => {
    host.stored = { destinationDir: '/out', printSheet: 'a4' };
    const page = await croppingPage();
    await shown(page, 0);
    page.name = 'A';
    await page.savePhoto();
    expect(host.writes).toEqual(['/out/A.jpg', '/out/A sheet.jpg']);
    page.previousPhoto();
    await shown(page, 0);
    await page.savePhoto();
    expect([page.pendingOverwrite, host.writes.length, page.savedCount]).toEqual([null, 4, 1]);
  });

  it('notes on the entry a photo saved at a lower quality to fit the cap, and drops it at a save that fit', async () => {
    host.stored = { destinationDir: '/out', maxFileKB: 240 };
    host.savedQuality = 71;
    const page = await croppingPage();
    await shown(page, 0);
    page.name = '1042';
    await page.savePhoto();
    expect(page.photos[0].lowered).toEqual({ quality: 71, width: 600, height: 800, maxKB: 240, resized: false });
    page.previousPhoto();
    await shown(page, 0);
    host.savedQuality = null;
    await page.savePhoto();
    expect(page.photos[0].lowered).toBeUndefined();
  });
});

describe('telling a replacing save', () => {
  it('notes each save that replaced a file on its entry and in the note, and clears the note at a save that did not', async () => {
    host.files.set('/out/A.jpg', 'there before');
    const page = await croppingPage();
    await shown(page, 0);
    page.name = 'A';
    await page.savePhoto();
    await page.overwrite();
    await shown(page, 1);
    expect([page.photos[0].replaced, page.savedNote?.text]).toEqual([true, 'Replaced A.jpg']);
    page.name = 'B';
    await page.savePhoto();
    await shown(page, 2);
    expect([page.photos[1].replaced, page.savedNote]).toEqual([false, null]);
  });
});

describe('opening a dropped or recent folder', () => {
  it('starts a batch of it', async () => {
    const page = await croppingPage();
    host.names = ['x.jpg'];
    expect(await page.openFolder('/dropped')).toBe(null);
    await shown(page, 0);
    expect(page.photos.map((photo) => photo.path)).toEqual(['/dropped/x.jpg']);
  });

  it.each([
    ['a folder that is gone', 'ENOENT', 'The folder /gone is no longer there.'],
    ['a file', 'ENOTDIR', 'Drop one folder of photos'],
  ])('keeps the batch on screen for %s and gives the reason back', async (_case, code, reason) => {
    const page = await croppingPage();
    await shown(page, 0);
    const { listDirectory } = await import('../host/hostBridge');
    vi.mocked(listDirectory).mockRejectedValueOnce(Object.assign(new Error('x'), { code }));
    expect(await page.openFolder('/gone')).toBe(reason);
    expect([page.state, page.photos.length, page.failureMessage]).toEqual(['cropping', 3, null]);
  });

  it('says on the idle screen why a recent folder could not be opened', async () => {
    host.folder = null;
    const page = new MainPageState();
    await page.start();
    expect(page.state).toBe('idle');
    const { listDirectory } = await import('../host/hostBridge');
    vi.mocked(listDirectory).mockRejectedValueOnce(Object.assign(new Error('x'), { code: 'ENOENT' }));
    expect(await page.openFolder('/gone')).toBe(null);
    expect([page.state, page.failureMessage]).toEqual(['idle', 'The folder /gone is no longer there.']);
  });
});

describe('the chips of the photo on screen', () => {
  /** A face 60 px between the eyes, with a background busy on the left half of a 300 × 400 photo and plain on the right. */
  const facts: PhotoFacts = {
    ...goodFacts(60),
    background: {
      x: 0,
      y: 0,
      width: 300,
      height: 400,
      cellSide: 150,
      columns: 2,
      rows: 1,
      counts: Float32Array.of(1000, 1000),
      gradientSums: Float32Array.of(150_000, 20_000),
      luminanceSums: Float32Array.of(102_000, 102_000),
    },
  };
  const labels = (page: MainPageState) => page.chips.map((chip) => chip.label);

  it('follow the crop on the photo measured once, and name the photo saved with them on the summary', async () => {
    host.facts.set('/in/a.jpg', facts);
    const page = await croppingPage();
    await shown(page, 0);
    // The proposal spans both halves: a mean gradient of 85, busy.
    expect(labels(page)).toEqual(['Low resolution', 'Background not plain']);
    expect(page.chips[0].advice).toContain('The crop is 300 × 400 px for an output of 600 × 800, so it will be enlarged');
    page.setCrop({ x: 150, y: 0, width: 150, height: 200 });
    expect(labels(page)).toEqual(['Low resolution']);
    expect(page.chips[0].advice).toContain('The crop is 150 × 200 px');
    page.setCrop({ x: 0, y: 0, width: 150, height: 200 });
    expect(labels(page)).toEqual(['Low resolution', 'Background not plain']);
    expect(host.prepared).toEqual(['/in/a.jpg', '/in/b.jpg']);
    await page.savePhoto();
    await shown(page, 1);
    expect(page.photos[0].savedWarnings).toBe('Low resolution, Background not plain');
  });

  it('are none for a photo without facts, which is saved without a warning', async () => {
    host.facts.set('/in/b.jpg', facts);
    const page = await croppingPage();
    await shown(page, 0);
    expect(page.chips).toEqual([]);
    await page.savePhoto();
    await shown(page, 1);
    expect(page.photos[0].savedWarnings).toBe('');
    expect(labels(page)).toEqual(['Low resolution', 'Background not plain']);
  });
});

describe('the doubts about the proposal', () => {
  it('shows them while the crop is the proposal, none once it is changed, and again on the proposal brought back', async () => {
    host.doubts = { '/in/a.jpg': ['No face found'] };
    const page = await croppingPage();
    await shown(page, 0);
    expect(page.doubtsShown).toEqual(['No face found']);
    const proposal = page.proposedCrop;
    page.setCrop({ ...proposal, x: proposal.x + 1 });
    expect(page.doubtsShown).toEqual([]);
    page.setCrop({ ...proposal });
    expect(page.doubtsShown).toEqual(['No face found']);
    page.nextPhoto();
    await shown(page, 1);
    expect(page.doubtsShown).toEqual([]);
    page.previousPhoto();
    await shown(page, 0);
    expect(page.doubtsShown).toEqual(['No face found']);
  });
});

describe('preparing the whole batch', () => {
  // A folder of each test's own: the pages of earlier tests may still be preparing theirs.
  let folderNumber = 0;
  beforeEach(() => {
    folderNumber += 1;
    host.folder = `/batch${folderNumber}`;
  });
  const inFolder = (paths: string[]) => paths.filter((path) => path.startsWith(`${host.folder}/`));
  const allDone = (page: MainPageState) =>
    vi.waitFor(() => expect(page.batch.proposals.every((proposal) => proposal.kind !== 'waiting')).toBe(true), { timeout: 5000 });

  it('prepares every photo, counting in the header until all are, and records one that cannot be opened as failed', async () => {
    host.names = ['a.jpg', 'b.jpg', 'c.jpg', 'd.jpg', 'e.jpg'];
    background.unopenable.add(`${host.folder}/e.jpg`);
    const page = await croppingPage();
    expect(page.preparing).toMatch(/^Preparing [1-5] of 5$/);
    await allDone(page);
    expect(page.preparing).toBeNull();
    // The photo on screen and its look-ahead are the foreground's; the rest the background's.
    expect(inFolder(host.prepared)).toEqual([`${host.folder}/a.jpg`, `${host.folder}/b.jpg`]);
    expect(inFolder(background.analysed)).toEqual([`${host.folder}/c.jpg`, `${host.folder}/d.jpg`]);
    expect(page.batch.proposals.map((proposal) => proposal.kind)).toEqual(['prepared', 'prepared', 'prepared', 'prepared', 'failed']);
    expect(page.batch.proposals[4]).toEqual({ kind: 'failed', reason: 'Could not open this photo: the file is gone' });
    expect(page.batch.proposals[0]).toMatchObject({ crop: page.crop, cropChanged: false, thumbnail: `blob:${host.folder}/a.jpg@0` });
    expect(page.batch.proposals[2]).toMatchObject({ crop: { x: 1 }, thumbnail: `blob:${host.folder}/c.jpg@1` });
  });

  it('takes the photo after one on screen that could not be opened, which starts no look-ahead', async () => {
    host.unpreparable.add(`${host.folder}/a.jpg`);
    const page = await croppingPage();
    await allDone(page);
    expect(page.photoFailure).toMatch(/^Could not open this photo/);
    expect(page.batch.proposals.map((proposal) => proposal.kind)).toEqual(['failed', 'prepared', 'prepared']);
    expect(inFolder(background.analysed)).toEqual([`${host.folder}/b.jpg`, `${host.folder}/c.jpg`]);
  });

  it("keeps the crop the person set, shows it again with the photo, and still brings the analysis's back with R", async () => {
    const page = await croppingPage();
    await shown(page, 0);
    const analysed = page.proposedCrop;
    const own = { ...analysed, x: analysed.x + 7 };
    page.setCrop(own);
    expect(page.batch.proposals[0]).toMatchObject({ kind: 'prepared', crop: own, cropChanged: true });
    page.nextPhoto();
    await shown(page, 1);
    page.previousPhoto();
    await shown(page, 0);
    expect([page.crop, page.proposedCrop]).toEqual([own, analysed]);
    page.setCrop(page.proposedCrop);
    expect(page.batch.proposals[0]).toMatchObject({ crop: analysed, cropChanged: false });
  });

  it("prepares the batch again for a new head rule keeping the person's crops, and drops them for a new aspect", async () => {
    const { settingsStore } = await import('../settings/settings');
    settingsStore.update((settings) => ({ ...settings, outputWidth: 600, outputHeight: 800, framingPreset: undefined, headPercent: undefined, crownPercent: undefined }));
    const page = await croppingPage();
    await shown(page, 0);
    await allDone(page);
    const own = { ...page.proposedCrop, y: 3 };
    page.setCrop(own);
    const analysedBefore = inFolder(background.analysed).length;

    settingsStore.update((settings) => ({ ...settings, framingPreset: 'custom', headPercent: 70, crownPercent: 10 }));
    page.openSettings();
    page.onSettingsClosed(true);
    expect(page.batch.proposals.map((proposal) => proposal.kind)).toEqual(['prepared', 'waiting', 'waiting']);
    expect(page.batch.proposals[0]).toMatchObject({ crop: own, cropChanged: true });
    await allDone(page);
    expect(inFolder(background.analysed).length).toBeGreaterThan(analysedBefore);
    await shown(page, 0);
    expect(page.crop).toEqual(own);

    settingsStore.update((settings) => ({ ...settings, outputWidth: 400, outputHeight: 400 }));
    page.openSettings();
    page.onSettingsClosed(true);
    expect(page.batch.proposals.map((proposal) => proposal.kind)).toEqual(['waiting', 'waiting', 'waiting']);
    await shown(page, 0);
    expect(page.crop).toEqual({ x: 0, y: 0, width: 300, height: 300 });
    await allDone(page);
    settingsStore.update((settings) => ({ ...settings, outputWidth: 600, outputHeight: 800, framingPreset: undefined, headPercent: undefined, crownPercent: undefined }));
  });

  it('prepares nothing again for settings that leave the framing as it was', async () => {
    const page = await croppingPage();
    await allDone(page);
    const proposals = page.batch.proposals;
    const { settingsStore } = await import('../settings/settings');
    settingsStore.update((settings) => ({ ...settings, jpegQuality: 80 }));
    page.openSettings();
    page.onSettingsClosed(true);
    expect(page.batch.proposals).toBe(proposals);
  });

  it('starts afresh for a new batch', async () => {
    const page = await croppingPage();
    await allDone(page);
    host.names = ['x.jpg', 'y.jpg', 'z.jpg', 'w.jpg'];
    await page.openFolder('/other');
    expect(page.batch.proposals).toHaveLength(4);
    await allDone(page);
    expect(background.analysed.filter((path) => path.startsWith('/other/'))).toEqual(['/other/y.jpg', '/other/z.jpg']);
  });
});

describe('the overview and "Save all sure photos"', () => {
  let folderNumber = 0;
  beforeEach(() => {
    folderNumber += 1;
    host.folder = `/overview${folderNumber}`;
  });
  const allDone = (page: MainPageState) =>
    vi.waitFor(() => expect(page.batch.proposals.every((proposal) => proposal.kind !== 'waiting')).toBe(true), { timeout: 5000 });
  const plan = (page: MainPageState) => saveAllPlan(overviewTiles(page.batch, page.proposeName, page.outputSize), new Set());

  it('opens with G or Esc while cropping, on the photo on screen, and not from the name field', async () => {
    const page = await croppingPage();
    await shown(page, 0);
    page.nextPhoto();
    await shown(page, 1);
    page.handleKey(key('g', { tagName: 'INPUT', type: 'text' }));
    expect(page.state).toBe('cropping');
    for (const [value, onScreen, opened] of [['g', 1, 2], ['Escape', 2, 0]] as const) {
      page.handleKey(key(value));
      expect([page.state, page.overviewView.focus]).toEqual(['overview', onScreen]);
      page.openPhoto(opened);
      expect([page.state, page.currentIndex, page.overviewView.focus]).toEqual(['cropping', opened, opened]);
      await shown(page, opened);
    }
  });

  it('writes the planned photos as sure without replacing, and a re-save by hand replaces its own file without asking', async () => {
    host.files.set('/out/b.jpg', 'an earlier batch');
    const page = await croppingPage();
    await allDone(page);
    page.openOverview();
    const items = plan(page);
    expect(items.map((item) => item.fileName)).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    await page.saveAllSure(items);
    expect(host.writes).toEqual(['/out/a.jpg', '/out/c.jpg']);
    expect(host.files.get('/out/b.jpg')).toBe('an earlier batch');
    expect(page.photos.map((entry) => [entry.status, entry.savedAs, entry.savedBy ?? null, entry.takenName ?? null])).toEqual([
      ['saved', 'a.jpg', 'sure', null],
      ['pending', null, null, 'b.jpg'],
      ['saved', 'c.jpg', 'sure', null],
    ]);
    expect(page.saveAllStatus).toEqual({ kind: 'ended', end: { outcome: 'finished', written: 2, taken: 1, failure: null } });
    expect(page.saving).toBe(false);

    page.openPhoto(0);
    await shown(page, 0);
    await page.savePhoto();
    expect(page.pendingOverwrite).toBeNull();
    expect(host.writes).toEqual(['/out/a.jpg', '/out/c.jpg', '/out/a.jpg']);
    expect(page.photos[0]).toMatchObject({ status: 'saved', savedBy: 'hand', replaced: true });
  });

  it('stops a run after the file being written when the window closes', async () => {
    const page = await croppingPage();
    await allDone(page);
    page.openOverview();
    let release!: () => void;
    host.heldWrite = new Promise((done) => (release = done));
    const run = page.saveAllSure(plan(page));
    await vi.waitFor(() => expect(page.saveAllStatus).toMatchObject({ kind: 'running', done: 0 }));
    const closed = page.beforeClose();
    release();
    await Promise.all([run, closed]);
    expect(host.writes).toEqual(['/out/a.jpg']);
    expect(page.saveAllStatus).toMatchObject({ kind: 'ended', end: { outcome: 'cancelled', written: 1 } });
  });

  it('opens no photo and starts no second run while one is under way', async () => {
    const page = await croppingPage();
    await allDone(page);
    page.openOverview();
    let release!: () => void;
    host.heldWrite = new Promise((done) => (release = done));
    const run = page.saveAllSure(plan(page));
    await vi.waitFor(() => expect(page.saving).toBe(true));
    page.openPhoto(1);
    await page.saveAllSure(plan(page));
    expect(page.state).toBe('overview');
    release();
    await run;
    expect(host.writes).toEqual(['/out/a.jpg', '/out/b.jpg', '/out/c.jpg']);
  });
});
