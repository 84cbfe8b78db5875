import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CropRect } from '../analysis/types';
import { createSaving, renderJpeg, type SavingPage, type SavingServices } from './saving';

const image = { label: 'photo 3' } as unknown as ImageBitmap;
const crop: CropRect = { x: 10, y: 20, width: 300, height: 400 };

/** A page on photo 3 named "123" with destination "/out", recording what saving does to it. */
function fakePage(changes: { name?: string; lastWritten?: string | null; onScreen?: boolean } = {}) {
  const state = {
    name: changes.name ?? '123',
    saving: false,
    pending: null as string | null,
    currentIndex: 3,
    marks: [] as string[],
    moves: 0,
    onScreen: changes.onScreen ?? true,
  };
  const page: SavingPage = {
    onScreen: () => (state.onScreen ? { index: 3, image, crop } : null),
    currentIndex: () => state.currentIndex,
    name: () => state.name,
    settings: () => ({ destinationDir: '/out', outputWidth: 600, outputHeight: 800, jpegQuality: 92 }),
    isSaving: () => state.saving,
    setSaving: (saving) => (state.saving = saving),
    pendingOverwrite: () => state.pending,
    setPendingOverwrite: (path) => (state.pending = path),
    lastWrittenPath: (index) => (index === 3 ? (changes.lastWritten ?? null) : null),
    markSaved: (index, savedAs, path) => state.marks.push(`${index} as ${savedAs} at ${path}`),
    nextPhoto: () => state.moves++,
  };
  return { state, page };
}

/** Host stand-ins: the listed paths exist; writes are recorded with the page's saving flag at that time. */
function fakeServices(state: { saving: boolean }, existing: string[] = []) {
  const writes: string[] = [];
  const services = {
    outputPath: vi.fn(async (folder: string, name: string) => `${folder}/${name}.jpg`),
    keepBothPath: vi.fn(async (folder: string, name: string) => `${folder}/${name} (2).jpg`),
    fileExists: vi.fn(async (path: string) => existing.includes(path)),
    writeFile: vi.fn(async (path: string) => {
      writes.push(`${path}${state.saving ? ' while saving' : ''}`);
    }),
    renderJpeg: vi.fn(async () => new Uint8Array([0xff, 0xd8])),
    dropFocus: vi.fn(),
  } satisfies SavingServices;
  return { services, writes };
}

function setUp(changes: Parameters<typeof fakePage>[0] = {}, existing: string[] = []) {
  const { state, page } = fakePage(changes);
  const { services, writes } = fakeServices(state, existing);
  return { state, services, writes, saving: createSaving(page, services) };
}

/** A promise the test settles by hand. */
function held<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('saving a photo', () => {
  it('writes a free name at the output size and quality, marks the photo and moves on', async () => {
    const { state, services, writes, saving } = setUp({ name: '  123 ' });
    await saving.savePhoto();
    expect(services.renderJpeg).toHaveBeenCalledWith(image, crop, 600, 800, 0.92);
    expect(writes).toEqual(['/out/123.jpg while saving']);
    expect(state).toMatchObject({ saving: false, pending: null, marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1 });
  });

  it.each([
    ['a file of another photo is asked about', null, ['/out/123.jpg'], true, true],
    ['a free name is written', null, [], true, false],
    ["this photo's own last output is replaced without asking", '/out/123.jpg', ['/out/123.jpg'], false, false],
    ['the same file name in a changed folder is asked about', '/old/123.jpg', ['/out/123.jpg'], true, true],
    ['a name that differs only in letter case is asked about', '/out/123.JPG', ['/out/123.jpg'], true, true],
  ])('%s', async (_case, lastWritten, existing, asksHost, conflict) => {
    const { state, services, writes, saving } = setUp({ lastWritten }, existing);
    await saving.savePhoto();
    expect(services.fileExists).toHaveBeenCalledTimes(asksHost ? 1 : 0);
    expect(state.pending).toBe(conflict ? '/out/123.jpg' : null);
    expect(services.dropFocus).toHaveBeenCalledTimes(conflict ? 1 : 0);
    expect(writes).toEqual(conflict ? [] : ['/out/123.jpg while saving']);
  });

  it.each([
    ['no photo is on screen', { onScreen: false }],
    ['the name is not valid', { name: 'a/b' }],
  ])('does nothing when %s', async (_case, changes) => {
    const { state, services, saving } = setUp(changes);
    await saving.savePhoto();
    expect(services.outputPath).not.toHaveBeenCalled();
    expect(state).toMatchObject({ pending: null, marks: [], moves: 0 });
  });

  it('stops without writing or asking when the existence test fails', async () => {
    const { state, services, writes, saving } = setUp();
    services.fileExists.mockRejectedValueOnce(new Error('host unreachable'));
    await saving.savePhoto();
    expect(writes).toEqual([]);
    expect(state).toMatchObject({ saving: false, pending: null, marks: [], moves: 0 });
  });
});

describe('answering the overwrite question', () => {
  it.each([
    ['Overwrite replaces the file in question', 'overwrite', '/out/123.jpg', '123.jpg'],
    ['Keep both writes the first free numbered name', 'keepBoth', '/out/123 (2).jpg', '123 (2).jpg'],
  ] as const)('%s', async (_case, answer, path, savedAs) => {
    const { state, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    await saving[answer]();
    expect(writes).toEqual([`${path} while saving`]);
    expect(state).toMatchObject({ pending: null, marks: [`3 as ${savedAs} at ${path}`], moves: 1 });
  });

  it('Cancel closes the question and changes nothing else', async () => {
    const { state, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    saving.cancelOverwrite();
    expect(writes).toEqual([]);
    expect(state).toMatchObject({ pending: null, marks: [], moves: 0, name: '123' });
  });

  it.each([
    ['the render', 'renderJpeg'],
    ['the write', 'writeFile'],
  ] as const)('keeps status, position and question when %s fails', async (_case, failing) => {
    const { state, services, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    services[failing].mockRejectedValueOnce(new Error('disk full'));
    await saving.overwrite();
    expect(state).toMatchObject({ saving: false, pending: '/out/123.jpg', marks: [], moves: 0 });
    await saving.overwrite();
    expect(state).toMatchObject({ pending: null, marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1 });
  });
});

describe('one write at a time', () => {
  it('ignores Save and the question while a write runs, then marks and moves on once', async () => {
    const { state, services, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    const write = held<void>();
    services.writeFile.mockImplementationOnce(async (path) => {
      writes.push(path);
      await write.promise;
    });
    const first = saving.overwrite();
    await vi.waitFor(() => expect(writes).toEqual(['/out/123.jpg']));

    await Promise.all([saving.savePhoto(), saving.overwrite(), saving.keepBoth()]);
    saving.cancelOverwrite();
    expect(writes).toEqual(['/out/123.jpg']);
    expect(state.pending).toBe('/out/123.jpg');

    write.resolve();
    await first;
    expect(state).toMatchObject({ saving: false, pending: null, marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1 });
  });

  it('starts one save for a repeated Enter while the host is still asked', async () => {
    const { state, services, writes, saving } = setUp();
    const answer = held<boolean>();
    services.fileExists.mockReturnValueOnce(answer.promise);
    const first = saving.savePhoto();
    const second = saving.savePhoto();
    answer.resolve(false);
    await Promise.all([first, second]);
    expect(services.fileExists).toHaveBeenCalledTimes(1);
    expect(writes).toEqual(['/out/123.jpg while saving']);
    expect(state.moves).toBe(1);
  });
});

describe('rendering the output', () => {
  afterEach(() => vi.unstubAllGlobals());

  /** An OffscreenCanvas stand-in recording its size, the drawing and the encoding. */
  function stubCanvas(withContext = true) {
    const log: unknown[][] = [];
    class FakeCanvas {
      constructor(width: number, height: number) {
        log.push(['surface', width, height]);
      }
      getContext() {
        return withContext ? { drawImage: (...args: unknown[]) => log.push(['drawImage', ...args])  } : null;
      }
      async convertToBlob(options: unknown) {
        log.push(['convertToBlob', options]);
        return new Blob([new Uint8Array([0xff, 0xd8, 0xff])]);
      }
    }
    vi.stubGlobal('OffscreenCanvas', FakeCanvas);
    return log;
  }

  it('draws the crop over the whole surface, rounded to whole pixels, and encodes it as JPEG', async () => {
    const log = stubCanvas();
    const bytes = await renderJpeg(image, crop, 600.5, 799.4, 0.92);
    expect(log).toEqual([
      ['surface', 601, 799],
      ['drawImage', image, 10, 20, 300, 400, 0, 0, 601, 799],
      ['convertToBlob', { type: 'image/jpeg', quality: 0.92 }],
    ]);
    expect([...bytes]).toEqual([0xff, 0xd8, 0xff]);
  });

  it('fails with a clear message when no 2d context can be had', async () => {
    stubCanvas(false);
    await expect(renderJpeg(image, crop, 600, 800, 0.92)).rejects.toThrow('2d canvas unavailable');
  });
});
