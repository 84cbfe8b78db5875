import { beforeEach, describe, expect, it, vi } from 'vitest';

// Every outside step is logged here, so the tests can see the order of start-up.
const calls = vi.hoisted(() => [] as string[]);
const host = vi.hoisted(() => ({
  stored: undefined as unknown,
  folder: null as string | null,
  names: [] as string[],
  faceModels: true,
}));

vi.mock('../analysis/faceLocators', () => ({
  loadFaceModels: vi.fn(async () => {
    calls.push('faceModels');
    if (!host.faceModels) throw new Error('no model');
  }),
}));
vi.mock('../analysis/personSegmenter', () => ({
  loadSegmenter: vi.fn(async () => {
    calls.push('segmenter');
  }),
}));
vi.mock('../host/hostBridge', () => ({
  storeOpen: vi.fn(async () => (calls.push('storeOpen'), 1)),
  storeGet: vi.fn(async () => (host.stored === undefined ? [null, false] : [host.stored, true])),
  storeSet: vi.fn(),
  storeSave: vi.fn(),
  pickFolder: vi.fn(async (title: string) => (calls.push(`pickFolder ${title}`), host.folder)),
  listDirectory: vi.fn(async () => host.names.map((name) => ({ name, isFile: true, isDirectory: false, isSymlink: false }))),
  joinPath: vi.fn(async (...parts: string[]) => parts.join('/')),
}));

import { MainPageState } from './mainPageState.svelte';

beforeEach(() => {
  calls.length = 0;
  host.stored = { destinationDir: '/out' };
  host.folder = '/in';
  host.names = ['a.jpg', 'b.jpg', 'c.jpg'];
  host.faceModels = true;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

async function croppingPage(): Promise<MainPageState> {
  const page = new MainPageState();
  await page.start();
  expect(page.state).toBe('cropping');
  return page;
}

const key = (value: string, target: object | null = null) =>
  ({ key: value, target, preventDefault: vi.fn() }) as unknown as KeyboardEvent;

describe('start-up', () => {
  it('loads settings, face models and segmenter in turn, then asks for photos', async () => {
    const page = new MainPageState();
    await page.start();
    expect(calls).toEqual(['storeOpen', 'faceModels', 'segmenter', 'pickFolder Choose the folder with the photos to crop']);
    expect(page.faceDetectionReady).toBe(true);
    expect(page.photos.map((entry) => entry.path)).toEqual(['/in/a.jpg', '/in/b.jpg', '/in/c.jpg']);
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

  it('goes on without face models and logs why', async () => {
    host.faceModels = false;
    const page = new MainPageState();
    await page.start();
    expect(calls).toContain('segmenter');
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

  it('Enter suppresses the default action even in the name field', async () => {
    const page = await croppingPage();
    const enter = key('Enter', field);
    page.handleKey(enter);
    expect(enter.preventDefault).toHaveBeenCalled();
  });

  it.each([
    ['the settings screen', (page: MainPageState) => (page.settingsOpen = true)],
    ['the overwrite question', (page: MainPageState) => (page.pendingOverwrite = '/out/a.jpg')],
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
});
