import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AnalysisResult } from '../analysis/types';
import {
  PhotoCache,
  photoScreenOf,
  preparePhoto,
  shownName,
  showPhoto,
  type PhotoFields,
  type PhotoScreen,
  type ShownPhoto,
} from './photoCache';

const analysis = vi.hoisted(() => ({ analyzePhoto: vi.fn() }));
vi.mock('../analysis/analyzePhoto', () => analysis);
vi.mock('../host/hostBridge', () => ({ readFile: vi.fn(async () => new Uint8Array([1, 2, 3])) }));

interface FakeImage {
  label: string;
  close(): void;
}

const imageLabel = (image: ImageBitmap | null) => (image as unknown as FakeImage | null)?.label ?? null;

/** A preparation whose results the test hands out, photo by photo. */
function controlledPreparation() {
  const waiting = new Map<number, { resolve: () => void; reject: (e: Error) => void }>();
  const started: number[] = [];
  const prepare = (index: number) => {
    const run = started.filter((i) => i === index).length + 1;
    started.push(index);
    return new Promise<AnalysisResult>((resolve, reject) => {
      const image = { label: `photo ${index} read ${run}`, close: () => {} } as unknown as ImageBitmap;
      waiting.set(index, {
        resolve: () => resolve({ image, crop: { x: index, y: 0, width: 3, height: 4 }, faceFound: true }),
        reject,
      });
    });
  };
  return {
    prepare,
    started,
    finish: (index: number) => waiting.get(index)!.resolve(),
    fail: (index: number) => waiting.get(index)!.reject(new Error('not a picture')),
  };
}

/** A page of `count` photos that records what was applied to it. */
function fakeScreen(count: number) {
  const page = { currentIndex: 0, image: null as ImageBitmap | null, applied: [] as string[] };
  const screen: PhotoScreen = {
    getCurrentIndex: () => page.currentIndex,
    setCurrentIndex: (index) => (page.currentIndex = index),
    clearImage: () => (page.image = null),
    photoCount: () => count,
    proposedName: (index) => `name ${index}`,
    apply: (photo: ShownPhoto) => {
      page.applied.push(`${imageLabel(photo.image)} as ${photo.name}`);
      page.image = photo.image;
    },
  };
  return { page, screen };
}

function setUp(count = 6) {
  const preparation = controlledPreparation();
  const { page, screen } = fakeScreen(count);
  const released: string[] = [];
  const deferred: (() => void)[] = [];
  const cache = new PhotoCache(preparation.prepare, {
    isOnScreen: (image) => image === page.image,
    release: (image) => released.push(imageLabel(image)!),
    defer: (task) => deferred.push(task),
  });
  const runDeferred = () => deferred.splice(0).forEach((task) => task());
  const show = async (index: number) => {
    const shown = showPhoto(index, cache, screen);
    preparation.finish(index);
    await shown;
  };
  return { preparation, page, screen, cache, released, runDeferred, show };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('showing photos through the cache', () => {
  it('applies only the photo the user stopped on after two quick moves', async () => {
    const { preparation, page, screen, cache, released } = setUp();
    const first = showPhoto(1, cache, screen);
    const second = showPhoto(2, cache, screen);
    preparation.finish(1);
    preparation.finish(2);
    await Promise.all([first, second]);
    expect(page.applied).toEqual(['photo 2 read 1 as name 2']);
    expect(preparation.started).toEqual([1, 2, 3]);
    expect(released).toEqual(['photo 1 read 1']);
  });

  it('reads a photo again after a step back and finds the one above already prepared', async () => {
    const { preparation, page, show, screen, cache } = setUp();
    await show(3);
    await show(4);
    await show(3);
    await showPhoto(4, cache, screen);
    expect(preparation.started).toEqual([3, 4, 5, 3]);
    expect(page.applied).toEqual([
      'photo 3 read 1 as name 3',
      'photo 4 read 1 as name 4',
      'photo 3 read 2 as name 3',
      'photo 4 read 1 as name 4',
    ]);
  });

  it('prepares nothing ahead on the last photo', async () => {
    const { preparation, show } = setUp(3);
    await show(2);
    expect(preparation.started).toEqual([2]);
  });

  it('asks twice for a photo under way and gets the same pending result', () => {
    const { preparation, cache } = setUp();
    expect(cache.prepare(0)).toBe(cache.prepare(0));
    expect(preparation.started).toEqual([0]);
  });

  it('releases each left-behind image exactly once, also when it finishes after eviction', async () => {
    const { preparation, show, screen, cache, released } = setUp();
    await show(0);
    const passing = showPhoto(1, cache, screen);
    await show(2);
    preparation.finish(1);
    await passing;
    await settle();
    await show(3);
    await settle();
    expect([...released].sort()).toEqual(['photo 0 read 1', 'photo 1 read 1', 'photo 2 read 1']);
  });

  it('keeps a failed photo failed without reading it again until the cache is cleared', async () => {
    const { preparation, page, screen, cache, released, runDeferred } = setUp();
    const attempt = showPhoto(0, cache, screen);
    preparation.fail(0);
    await attempt;
    await showPhoto(0, cache, screen);
    expect(page.applied).toEqual([]);
    expect(page.image).toBeNull();
    expect(preparation.started).toEqual([0]);

    cache.clear();
    await settle();
    runDeferred();
    expect(released).toEqual([]);
    const retry = showPhoto(0, cache, screen);
    preparation.finish(0);
    await retry;
    expect(preparation.started).toEqual([0, 0, 1]);
    expect(page.applied).toEqual(['photo 0 read 2 as name 0']);
  });
});

describe('clearing the cache', () => {
  it.each([
    ['keeps the image on screen when nothing else is shown', false, ['photo 1 read 1']],
    ['releases the photo that was on screen once another is being shown', true, ['photo 0 read 1', 'photo 1 read 1']],
  ])('%s', async (_case, showAfterClear, expected) => {
    const { preparation, show, screen, cache, released, runDeferred } = setUp();
    await show(0);
    preparation.finish(1);
    cache.clear();
    if (showAfterClear) void showPhoto(0, cache, screen);
    await settle();
    expect(released).toEqual([]);
    runDeferred();
    expect([...released].sort()).toEqual(expected);
  });
});

describe('the name shown for a photo', () => {
  it.each([
    ['a proposal for a photo not saved yet', null, '123'],
    ['the numbered name it was saved under', 'A (2).jpg', 'A (2)'],
    ['a saved name with a dot inside', 'a.b.jpg', 'a.b'],
  ])('is %s', (_case, savedAs, expected) => {
    expect(shownName({ fileName: 'A B 123.jpg', savedAs }, 'last-word')).toBe(expected);
  });
});

describe("the page's fields as a photo screen", () => {
  it('names by the rule in force when applying, and sets the image last', () => {
    const sets: string[] = [];
    const fields = { photos: [{ fileName: 'A B 123.jpg', savedAs: null }], currentIndex: 0 } as unknown as PhotoFields;
    const page = new Proxy(fields, { set: (target, key, value) => (sets.push(String(key)), Reflect.set(target, key, value)) });
    let rule = 'last-word';
    const screen = photoScreenOf(page, () => rule);
    rule = 'first-word';
    const image = {} as ImageBitmap;
    screen.apply({ faceFound: false, crop: { x: 0, y: 0, width: 3, height: 4 }, name: screen.proposedName(0), image });
    expect(sets).toEqual(['faceFound', 'crop', 'name', 'image']);
    expect(fields).toMatchObject({ name: 'A', image, faceFound: false });
  });
});

describe('preparing a photo', () => {
  const closed: string[] = [];
  afterEach(() => {
    vi.unstubAllGlobals();
    closed.length = 0;
  });

  function stubDecoder() {
    const image = { width: 10, height: 20, close: () => closed.push('decoded') };
    const decode = vi.fn(async () => image);
    vi.stubGlobal('createImageBitmap', decode);
    return { image, decode };
  }

  it('decodes upright from the content and analyses with the aspect in force when analysis begins', async () => {
    const { image, decode } = stubDecoder();
    analysis.analyzePhoto.mockResolvedValueOnce({ image, crop: { x: 0, y: 0, width: 8, height: 10 }, faceFound: false });
    let aspect = 0.75;
    const read = preparePhoto('/photos/a.jpg', () => aspect);
    aspect = 0.8;
    await expect(read).resolves.toMatchObject({ image, faceFound: false });
    const [blob, options] = decode.mock.calls[0] as unknown as [Blob, ImageBitmapOptions];
    expect(blob.type).toBe('');
    expect(options).toEqual({ imageOrientation: 'from-image' });
    expect(analysis.analyzePhoto).toHaveBeenCalledWith(image, 0.8);
  });

  it('releases the decoded image when the analysis fails', async () => {
    stubDecoder();
    analysis.analyzePhoto.mockRejectedValueOnce(new Error('analysis failed'));
    await expect(preparePhoto('/photos/a.jpg', () => 0.75)).rejects.toThrow('analysis failed');
    expect(closed).toEqual(['decoded']);
  });
});
