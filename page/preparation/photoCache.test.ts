import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AnalysisResult, CropRect, PhotoImage } from '../analysis/types';
import { PhotoCache, preparePhoto } from './photoCache';
import { showPhoto, type PhotoScreen, type ShownPhoto } from './showPhoto';
import { PhotoLeft } from './preparationSlots';

const analysis = vi.hoisted(() => ({ analyzePhoto: vi.fn() }));
vi.mock('../analysis/analyzePhoto', () => analysis);
vi.mock('./photoPicture', () => ({ openPhoto: vi.fn() }));

interface FakeImage {
  label: string;
  close(): void;
}

const imageLabel = (image: PhotoImage | null) => (image as unknown as FakeImage | null)?.label ?? null;

/** A preparation whose results the test hands out, photo by photo, oldest run first. */
function controlledPreparation() {
  const waiting = new Map<number, { resolve: () => void; reject: (e: Error) => void }[]>();
  const started: number[] = [];
  const prepare = (index: number) => {
    const run = started.filter((i) => i === index).length + 1;
    started.push(index);
    return new Promise<AnalysisResult>((resolve, reject) => {
      const image = { label: `photo ${index} read ${run}`, close: () => {} } as unknown as PhotoImage;
      waiting.set(index, [
        ...(waiting.get(index) ?? []),
        { resolve: () => resolve({ image, crop: { x: index, y: 0, width: 3, height: 4 }, faceFound: true, faces: null, facts: null, checks: [], doubts: [] }), reject },
      ]);
    });
  };
  return {
    prepare,
    started,
    finish: (index: number) => waiting.get(index)!.shift()!.resolve(),
    fail: (index: number) => waiting.get(index)!.shift()!.reject(new Error('not a picture')),
  };
}

/** A page of `count` photos that records what was applied to it. */
function fakeScreen(count: number) {
  const page = {
    currentIndex: 0,
    image: null as PhotoImage | null,
    applied: [] as string[],
    failure: null as string | null,
    /** Crops the person set, by index, which showing a photo keeps. */
    ownCrops: new Map<number, CropRect>(),
    shown: null as ShownPhoto | null,
  };
  const screen: PhotoScreen = {
    getCurrentIndex: () => page.currentIndex,
    setCurrentIndex: (index) => (page.currentIndex = index),
    clearImage: () => {
      page.image = null;
      page.failure = null;
    },
    fail: (message) => (page.failure = message),
    photoCount: () => count,
    proposedName: (index) => `name ${index}`,
    cropToShow: (index, analysed) => page.ownCrops.get(index) ?? analysed,
    apply: (photo: ShownPhoto) => {
      page.applied.push(`${imageLabel(photo.image)} as ${photo.name}`);
      page.image = photo.image;
      page.shown = photo;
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

  it('puts a photo prepared ahead on screen in the same turn, and one still under way only once it is ready', async () => {
    const { preparation, page, show, screen, cache } = setUp();
    await show(3);
    preparation.finish(4);
    await settle();
    const ahead = showPhoto(4, cache, screen);
    // Nothing has been awaited yet: the crop view never went through "Loading photo…".
    expect(imageLabel(page.image)).toBe('photo 4 read 1');
    await ahead;
    const underWay = showPhoto(5, cache, screen);
    expect(page.image).toBeNull();
    preparation.finish(5);
    await underWay;
    expect(page.applied).toEqual(['photo 3 read 1 as name 3', 'photo 4 read 1 as name 4', 'photo 5 read 1 as name 5']);
  });

  it('says nothing of a failed photo the user has already left', async () => {
    const { preparation, page, screen, cache } = setUp();
    const left = showPhoto(0, cache, screen);
    const shown = showPhoto(1, cache, screen);
    preparation.fail(0);
    preparation.finish(1);
    await Promise.all([left, shown]);
    expect(page.failure).toBeNull();
    expect(page.applied).toEqual(['photo 1 read 1 as name 1']);
  });

  it('never applies a photo prepared before the cache was cleared for a new batch', async () => {
    const { preparation, page, screen, cache } = setUp();
    const oldBatch = showPhoto(0, cache, screen);
    cache.clear();
    const newBatch = showPhoto(0, cache, screen);
    preparation.finish(0);
    await oldBatch;
    expect(page.applied).toEqual([]);
    preparation.finish(0);
    await newBatch;
    expect(page.applied).toEqual(['photo 0 read 2 as name 0']);
  });

  it("shows a crop the person set on the photo again, with the analysis's crop for R", async () => {
    const { page, show } = setUp(3);
    const own = { x: 9, y: 9, width: 30, height: 40 };
    page.ownCrops.set(1, own);
    await show(0);
    expect([page.shown?.crop, page.shown?.proposedCrop]).toEqual([
      { x: 0, y: 0, width: 3, height: 4 },
      { x: 0, y: 0, width: 3, height: 4 },
    ]);
    await show(1);
    expect([page.shown?.crop, page.shown?.proposedCrop]).toEqual([own, { x: 1, y: 0, width: 3, height: 4 }]);
  });

  it('tells which photos it has in hand and how many preparations are under way', async () => {
    const { preparation, page, screen, cache } = setUp(4);
    expect([cache.has(0), cache.underWay]).toEqual([false, 0]);
    const shown = showPhoto(0, cache, screen);
    expect([cache.has(0), cache.underWay]).toEqual([true, 1]);
    preparation.finish(0);
    await shown;
    // The look-ahead is under way; the photo on screen has finished.
    expect([cache.has(0), cache.has(1), cache.has(2), cache.underWay]).toEqual([true, true, false, 1]);
    preparation.fail(1);
    await vi.waitFor(() => expect(cache.underWay).toBe(0));
    expect(cache.has(1)).toBe(true);
    page.currentIndex = 3;
    cache.clear();
    expect([cache.has(0), cache.has(1)]).toEqual([false, false]);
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

  it('keeps a failed photo failed without reading it again until the cache is cleared, and says why', async () => {
    const { preparation, page, screen, cache, released, runDeferred } = setUp();
    const attempt = showPhoto(0, cache, screen);
    preparation.fail(0);
    await attempt;
    expect(page.failure).toBe('Could not open this photo: not a picture');
    await showPhoto(0, cache, screen);
    expect(page.applied).toEqual([]);
    expect(page.image).toBeNull();
    expect(page.failure).toBe('Could not open this photo: not a picture');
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

describe('quick moves', () => {
  /** A cache whose page wants the photo on screen and the next one, as the tool's page does. */
  function setUpWanted(count: number, prepare: (index: number, stillWanted: () => boolean) => Promise<AnalysisResult>) {
    const { page, screen } = fakeScreen(count);
    const cache = new PhotoCache(prepare, {
      isOnScreen: (image) => image === page.image,
      isWanted: (index) => index === page.currentIndex || index === page.currentIndex + 1,
      release: () => {},
    });
    return { page, screen, cache };
  }

  it('prepare two photos at most at once, and none passed over before its turn', async () => {
    const preparation = controlledPreparation();
    const { page, screen, cache } = setUpWanted(102, preparation.prepare);
    const shows = Array.from({ length: 100 }, (_, i) => showPhoto(i + 1, cache, screen));
    expect(preparation.started).toEqual([1, 2]);
    preparation.finish(1);
    preparation.finish(2);
    await settle();
    expect(preparation.started).toEqual([1, 2, 100]);
    preparation.finish(100);
    await Promise.all(shows);
    expect(page.applied).toEqual(['photo 100 read 1 as name 100']);
    expect(page.failure).toBeNull();
    expect(preparation.started).toEqual([1, 2, 100, 101]);
  });

  it('gives up a photo still current when the page wants none any more, as on the summary', async () => {
    const { page, screen } = fakeScreen(3);
    let cropping = true;
    let step!: () => void;
    const started: number[] = [];
    const cache = new PhotoCache(
      (index, stillWanted) => {
        started.push(index);
        return new Promise<AnalysisResult>((_, reject) => (step = () => !stillWanted() && reject(new PhotoLeft())));
      },
      { isOnScreen: () => false, isWanted: () => cropping },
    );
    const shown = showPhoto(2, cache, screen);
    cropping = false;
    step();
    await shown;
    expect([started, page.applied, page.failure]).toEqual([[2], [], null]);
  });

  it('prepares a photo again when the user came back after its preparation stopped', async () => {
    const started: number[] = [];
    const steps = new Map<number, () => void>();
    const prepare = (index: number, stillWanted: () => boolean) => {
      started.push(index);
      const image = { label: `photo ${index} read ${started.filter((i) => i === index).length}`, close() {} } as unknown as PhotoImage;
      return new Promise<AnalysisResult>((resolve, reject) =>
        steps.set(index, () => (stillWanted() ? resolve({ image, crop: { x: 0, y: 0, width: 3, height: 4 }, faceFound: true, faces: null, facts: null, checks: [], doubts: [] }) : reject(new PhotoLeft()))),
      );
    };
    const { page, screen, cache } = setUpWanted(6, prepare);
    const left = showPhoto(0, cache, screen);
    const passing = showPhoto(3, cache, screen);
    steps.get(0)!();
    await left;
    const back = showPhoto(0, cache, screen);
    await settle();
    steps.get(0)!();
    await back;
    expect(started).toEqual([0, 3, 0, 1]);
    expect(page.applied).toEqual(['photo 0 read 2 as name 0']);
    expect(page.failure).toBeNull();
    void passing;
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

describe('preparing a photo', () => {
  const closed: string[] = [];
  afterEach(() => {
    closed.length = 0;
  });

  function fakeOpen() {
    const image = { picture: { close: () => closed.push('picture') } as unknown as ImageBitmap, width: 10, height: 20 };
    const open = vi.fn(async () => image);
    return { image, open };
  }

  it('opens the photo and analyses it with the output size and head rule in force when analysis begins', async () => {
    const { image, open } = fakeOpen();
    analysis.analyzePhoto.mockResolvedValueOnce({ image, crop: { x: 0, y: 0, width: 8, height: 10 }, faceFound: false });
    let output = { width: 600, height: 800 };
    let rule = { headShare: 0.6, crownMargin: 0.08 };
    const read = preparePhoto('/photos/a.jpg', () => output, Promise.resolve(), () => true, open, () => rule);
    output = { width: 827, height: 1063 };
    rule = { headShare: 0.75, crownMargin: 0.1 };
    await expect(read).resolves.toMatchObject({ image, faceFound: false });
    expect(open).toHaveBeenCalledWith('/photos/a.jpg');
    expect(analysis.analyzePhoto).toHaveBeenCalledWith(image, { width: 827, height: 1063 }, undefined, { headShare: 0.75, crownMargin: 0.1 }, undefined);
  });

  it.each([
    ['once opened', [false]],
    ['while waiting for the models', [true, false]],
  ])('stops when the photo is left %s, releases it and never analyses it', async (_, answers) => {
    const { open } = fakeOpen();
    analysis.analyzePhoto.mockClear();
    let asked = 0;
    const stillWanted = () => answers[asked++] ?? true;
    await expect(preparePhoto('/photos/a.jpg', () => ({ width: 600, height: 800 }), Promise.resolve(), stillWanted, open)).rejects.toBeInstanceOf(PhotoLeft);
    expect(closed).toEqual(['picture']);
    expect(analysis.analyzePhoto).not.toHaveBeenCalled();
  });

  it('releases the picture when the analysis fails', async () => {
    const { open } = fakeOpen();
    analysis.analyzePhoto.mockRejectedValueOnce(new Error('analysis failed'));
    await expect(preparePhoto('/photos/a.jpg', () => ({ width: 600, height: 800 }), Promise.resolve(), () => true, open)).rejects.toThrow('analysis failed');
    expect(closed).toEqual(['picture']);
  });
});
