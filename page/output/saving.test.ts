import { describe, expect, it, vi } from 'vitest';
import type { CropRect } from '../crop/cropRect';
import type { PhotoImage } from '../analysis/types';
import {
  createSaving,
  type OverwriteQuestion,
  type SavedOutput,
  type Saving,
  type SavingPage,
  type SavingServices,
  type WrittenFile,
} from './saving';
import type { OutputRequest, OutputSettings } from './outputRequest';
import type { SheetRequest } from '../host/hostBridge';

const image = { label: 'photo 3' } as unknown as PhotoImage;
const crop: CropRect = { x: 10, y: 20, width: 300, height: 400 };

/**
 * A page on photo 3 named "123" with destination "/out", recording what saving does to it. The
 * page keeps its written files as the real one does: per path, the photo and the file's identity.
 */
function fakePage(changes: { name?: string; onScreen?: boolean; settings?: Partial<OutputSettings> } = {}) {
  const state = {
    name: changes.name ?? '123',
    saving: false,
    question: null as OverwriteQuestion | null,
    currentIndex: 3,
    image,
    crop,
    marks: [] as string[],
    /** Per write marked, whether it replaced a file. */
    replaced: [] as boolean[],
    moves: 0,
    onScreen: changes.onScreen ?? true,
    saveFailure: null as string | null,
    written: new Map<string, WrittenFile>(),
    /** Every save marked, as saving told it. */
    saved: [] as SavedOutput[],
  };
  const page: SavingPage = {
    onScreen: () =>
      state.onScreen ? { index: state.currentIndex, image: state.image, crop: state.crop, path: '/in/photo 3.jpg' } : null,
    currentIndex: () => state.currentIndex,
    name: () => state.name,
    settings: () => ({ destinationDir: '/out', outputWidth: 600, outputHeight: 800, jpegQuality: 92, ...changes.settings }),
    isSaving: () => state.saving,
    setSaving: (saving) => (state.saving = saving),
    question: () => state.question,
    setQuestion: (question) => (state.question = question),
    writtenFile: (path) => state.written.get(path) ?? null,
    markSaved: (index, saved) => {
      state.marks.push(`${index} as ${saved.savedAs} at ${saved.path}`);
      state.replaced.push(saved.replaced);
      state.saved.push(saved);
      for (const file of [saved, saved.sheet]) if (file) state.written.set(file.path, { index, identity: file.identity });
    },
    setSaveFailure: (message) => (state.saveFailure = message),
    nextPhoto: () => state.moves++,
  };
  return { state, page };
}

/**
 * Host stand-ins over a map of files to their identities: the listed paths exist; every write
 * makes a new identity and is recorded with the page's saving flag at that time. The output is as
 * asked; its sheet is a file of its own.
 */
function fakeServices(state: { saving: boolean }, existing: string[] = []) {
  const writes: string[] = [];
  const files = new Map(existing.map((path) => [path, `older ${path}`]));
  let made = 0;
  const services = {
    outputPath: vi.fn(async (folder: string, name: string) => `${folder}/${name}.jpg`),
    keepBothPath: vi.fn(async (folder: string, name: string, besides: (path: string) => string[] = () => []) => {
      for (let n = 2; ; n++) {
        const candidate = `${folder}/${name} (${n}).jpg`;
        if ([candidate, ...besides(candidate)].every((path) => !files.has(path))) return candidate;
      }
    }),
    fileIdentity: vi.fn(async (path: string) => files.get(path) ?? null),
    writeFile: vi.fn(async (path: string, _bytes: Uint8Array) => {
      writes.push(`${path}${state.saving ? ' while saving' : ''}`);
      files.set(path, `write ${++made}`);
      return files.get(path)!;
    }),
    renderOutput: vi.fn(async (request: OutputRequest) => ({
      bytes: new Uint8Array([0xff, 0xd8]),
      quality: request.quality,
      width: request.width,
      height: request.height,
      dpi: request.dpi,
    })),
    renderSheet: vi.fn(async (_output: Uint8Array, _sheet: SheetRequest) => new Uint8Array([0xff, 0xd8, 0x5e])),
  } satisfies SavingServices;
  return { services, writes, files };
}

function setUp(changes: Parameters<typeof fakePage>[0] = {}, existing: string[] = []) {
  const { state, page } = fakePage(changes);
  const { services, writes, files } = fakeServices(state, existing);
  return { state, services, writes, files, saving: createSaving(page, services) };
}

/** A promise the test settles by hand. */
function held<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const diskFull = Object.assign(new Error('cannot write /out/123.jpg: No space left on device'), { code: 'ENOSPC' });
const photoGone = Object.assign(new Error('cannot open /in/photo 3.jpg: No such file or directory'), { code: 'ENOENT' });

describe('saving a photo', () => {
  it('writes a free name at the output size and quality, marks the photo and moves on', async () => {
    const { state, services, writes, saving } = setUp({ name: '  123 ' });
    await saving.savePhoto();
    expect(services.renderOutput).toHaveBeenCalledWith({ path: '/in/photo 3.jpg', crop, width: 600, height: 800, quality: 92, dpi: null });
    expect(writes).toEqual(['/out/123.jpg while saving']);
    expect(state).toMatchObject({ saving: false, question: null, marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1 });
  });

  it.each([
    ['asks for no print resolution by default', {}, null],
    ['asks the host to record the print resolution of the framing', { framingPreset: 'us-passport' }, 300],
  ])('%s', async (_case, framing, dpi) => {
    const { state, page } = fakePage();
    const { services } = fakeServices(state);
    const saving = createSaving({ ...page, settings: () => ({ ...page.settings(), ...framing }) }, services);
    await saving.savePhoto();
    expect(services.renderOutput.mock.calls[0][0].dpi).toBe(dpi);
    expect([...services.writeFile.mock.calls[0][1]]).toEqual([0xff, 0xd8]);
  });

  it.each([
    ['decomposed', 'Zoe\u0301 Brun'],
    ['composed', 'Zo\u00E9 Brun'],
  ])('writes a name typed %s in NFC, and asks before the file of the other spelling is replaced', async (_, typed) => {
    const free = setUp({ name: typed });
    await free.saving.savePhoto();
    expect(free.writes).toEqual(['/out/Zo\u00E9 Brun.jpg while saving']);
    const taken = setUp({ name: typed }, ['/out/Zo\u00E9 Brun.jpg']);
    await taken.saving.savePhoto();
    expect(taken.writes).toEqual([]);
    expect(taken.state.question).toMatchObject({ path: '/out/Zo\u00E9 Brun.jpg', name: 'Zo\u00E9 Brun' });
  });

  it('asks about a file that exists and was not written in this batch', async () => {
    const { state, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    expect(state.question).toEqual({
      path: '/out/123.jpg',
      sheetPath: null,
      existing: ['/out/123.jpg'],
      photoExists: true,
      photo: { index: 3, image, crop, path: '/in/photo 3.jpg' },
      name: '123',
      failure: null,
    });
    expect(writes).toEqual([]);
  });

  it.each([
    ["replaces this photo's own unchanged output without asking", () => {}, false],
    ['asks when another photo wrote the file since', (files: Map<string, string>, state: ReturnType<typeof fakePage>['state']) => {
      state.written.set('/out/123.jpg', { index: 5, identity: 'write 2' });
      files.set('/out/123.jpg', 'write 2');
    }, true],
    ['asks when the file changed on disk since', (files: Map<string, string>) => files.set('/out/123.jpg', 'edited by hand'), true],
  ] as const)('on a second save of the same photo, %s', async (_case, meanwhile, asks) => {
    const { state, writes, files, saving } = setUp();
    await saving.savePhoto();
    state.moves = 0;
    meanwhile(files, state);
    await saving.savePhoto();
    expect(state.question?.path ?? null).toBe(asks ? '/out/123.jpg' : null);
    expect(writes).toEqual(asks ? ['/out/123.jpg while saving'] : ['/out/123.jpg while saving', '/out/123.jpg while saving']);
  });

  it.each([
    ['no photo is on screen', { onScreen: false }],
    ['the name is not valid', { name: 'a/b' }],
  ])('does nothing when %s', async (_case, changes) => {
    const { state, services, saving } = setUp(changes);
    await saving.savePhoto();
    expect(services.outputPath).not.toHaveBeenCalled();
    expect(state).toMatchObject({ question: null, marks: [], moves: 0 });
  });

  it('says why when the existence test fails, and writes nothing', async () => {
    const { state, services, writes, saving } = setUp();
    services.fileIdentity.mockRejectedValueOnce(Object.assign(new Error('x'), { code: 'EACCES' }));
    await saving.savePhoto();
    expect(writes).toEqual([]);
    expect(state).toMatchObject({ saving: false, question: null, marks: [], moves: 0 });
    expect(state.saveFailure).toBe('Could not save 123.jpg: access is denied');
  });

  it('says why a write failed, stays on the photo, and clears the line at the next save', async () => {
    const { state, services, saving } = setUp();
    services.writeFile.mockRejectedValueOnce(diskFull);
    await saving.savePhoto();
    expect(state).toMatchObject({ saving: false, marks: [], moves: 0, saveFailure: 'Could not save 123.jpg: the disk is full' });
    await saving.savePhoto();
    expect(state).toMatchObject({ saveFailure: null, marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1 });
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
    expect(state).toMatchObject({ question: null, marks: [`3 as ${savedAs} at ${path}`], moves: 1 });
  });

  it.each(['overwrite', 'keepBoth'] as const)('%s writes the crop and name as they were at Save', async (answer) => {
    const { state, services, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    state.crop = { x: 0, y: 0, width: 30, height: 40 };
    state.name = 'typed later';
    await saving[answer]();
    expect(services.renderOutput).toHaveBeenCalledWith({ path: '/in/photo 3.jpg', crop, width: 600, height: 800, quality: 92, dpi: null });
    expect(writes[0]).toMatch(/^\/out\/123[ .]/);
  });

  it.each(['overwrite', 'keepBoth'] as const)('%s writes nothing once the photo that asked is off screen', async (answer) => {
    const { state, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    state.currentIndex = 4;
    state.image = { label: 'photo 4' } as unknown as PhotoImage;
    await saving[answer]();
    expect(writes).toEqual([]);
    expect(state).toMatchObject({ question: null, marks: [], moves: 0 });
  });

  it('Cancel closes the question and changes nothing else', async () => {
    const { state, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    saving.cancelOverwrite();
    expect(writes).toEqual([]);
    expect(state).toMatchObject({ question: null, marks: [], moves: 0, name: '123' });
  });

  it.each([
    ['the render', 'renderOutput', diskFull, 'Could not save 123.jpg: the disk is full'],
    ['the render', 'renderOutput', photoGone, 'Could not save 123.jpg: the photo file is gone'],
    ['the write', 'writeFile', diskFull, 'Could not save 123.jpg: the disk is full'],
  ] as const)('keeps status, position and question when %s fails, and says why inside it', async (_case, failing, error, message) => {
    const { state, services, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    services[failing].mockRejectedValueOnce(error);
    await saving.overwrite();
    expect(state).toMatchObject({ saving: false, marks: [], moves: 0, saveFailure: null });
    expect(state.question).toMatchObject({ path: '/out/123.jpg', failure: message });
    await saving.overwrite();
    expect(state).toMatchObject({ question: null, marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1 });
  });

  it('says inside the question when no free numbered name can be found', async () => {
    const { state, services, writes, saving } = setUp({}, ['/out/123.jpg']);
    await saving.savePhoto();
    services.keepBothPath.mockRejectedValueOnce(new Error('host unreachable: Load failed'));
    await saving.keepBoth();
    expect(writes).toEqual([]);
    expect(state.question?.failure).toBe('Could not save 123.jpg: Load failed');
  });
});

describe('telling which writes replaced a file', () => {
  it.each([
    ['a free name replaces nothing', [], async (saving: Saving) => saving.savePhoto(), [false]],
    ['Overwrite replaces the file in question', ['/out/123.jpg'], async (saving: Saving) => {
      await saving.savePhoto();
      await saving.overwrite();
    }, [true]],
    ['Keep both replaces nothing', ['/out/123.jpg'], async (saving: Saving) => {
      await saving.savePhoto();
      await saving.keepBoth();
    }, [false]],
    ["a second save replaces the photo's own output", [], async (saving: Saving) => {
      await saving.savePhoto();
      await saving.savePhoto();
    }, [false, true]],
  ] as const)('%s', async (_case, existing, steps, expected) => {
    const { state, saving } = setUp({}, [...existing]);
    await steps(saving);
    expect(state.replaced).toEqual(expected);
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
      return 'written';
    });
    const first = saving.overwrite();
    await vi.waitFor(() => expect(writes).toEqual(['/out/123.jpg']));

    await Promise.all([saving.savePhoto(), saving.overwrite(), saving.keepBoth()]);
    saving.cancelOverwrite();
    expect(writes).toEqual(['/out/123.jpg']);
    expect(state.question?.path).toBe('/out/123.jpg');

    write.resolve();
    await first;
    expect(state).toMatchObject({ saving: false, question: null, marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1 });
  });

  it('starts one save for a repeated Enter while the host is still asked', async () => {
    const { state, services, writes, saving } = setUp();
    const answer = held<string | null>();
    services.fileIdentity.mockReturnValueOnce(answer.promise);
    const first = saving.savePhoto();
    const second = saving.savePhoto();
    answer.resolve(null);
    await Promise.all([first, second]);
    expect(services.fileIdentity).toHaveBeenCalledTimes(1);
    expect(writes).toEqual(['/out/123.jpg while saving']);
    expect(state.moves).toBe(1);
  });
});

describe('waiting for the saves under way', () => {
  it('settles only once the write of a save that was under way has ended, a failed one included', async () => {
    const { services, writes, saving } = setUp();
    const lookUp = held<string | null>();
    services.fileIdentity.mockReturnValueOnce(lookUp.promise);
    const write = held<string>();
    services.writeFile.mockImplementationOnce(async (path) => {
      writes.push(path);
      return write.promise;
    });
    void saving.savePhoto();
    let settled = false;
    const waiting = saving.settled().then(() => (settled = true));
    lookUp.resolve(null);
    await vi.waitFor(() => expect(writes).toEqual(['/out/123.jpg']));
    expect(settled).toBe(false);
    write.reject(diskFull);
    await waiting;
    expect(settled).toBe(true);
  });

  it('settles at once when no save is under way', async () => {
    const { saving } = setUp();
    await expect(saving.settled()).resolves.toBeUndefined();
  });
});

describe('the crop written at the output shape', () => {
  it('writes a crop of another shape cut to the output shape, never stretched', async () => {
    const { state, services, saving } = setUp();
    state.crop = { x: 0, y: 0, width: 800, height: 800 };
    await saving.savePhoto();
    expect(services.renderOutput).toHaveBeenCalledWith({ path: '/in/photo 3.jpg', crop: { x: 100, y: 0, width: 600, height: 800 }, width: 600, height: 800, quality: 92, dpi: null });
  });
});

describe('saving with a print sheet', () => {
  const withSheet = { settings: { printSheet: '10x15', framingPreset: 'icao-passport', outputWidth: 827, outputHeight: 1063 } };

  it('writes the photo, then its sheet of the very output bytes beside it, and moves on once', async () => {
    const { state, services, writes, saving } = setUp(withSheet);
    await saving.savePhoto();
    expect(services.renderSheet).toHaveBeenCalledTimes(1);
    const [output, sheet] = services.renderSheet.mock.calls[0];
    expect([...output]).toEqual([0xff, 0xd8]);
    expect(sheet).toEqual({ paper: '10x15', gapMm: 2, dpi: 600, quality: 92 });
    expect(writes).toEqual(['/out/123.jpg while saving', '/out/123 sheet.jpg while saving']);
    expect([...services.writeFile.mock.calls[1][1]]).toEqual([0xff, 0xd8, 0x5e]);
    expect(state.saved[0].sheet).toEqual({ path: '/out/123 sheet.jpg', identity: 'write 2' });
    expect(state).toMatchObject({ marks: ['3 as 123.jpg at /out/123.jpg'], moves: 1, saveFailure: null });
  });

  it('renders no sheet and looks for none without the setting', async () => {
    const { services, writes, saving } = setUp({}, ['/out/123 sheet.jpg']);
    await saving.savePhoto();
    expect(services.renderSheet).not.toHaveBeenCalled();
    expect(services.fileIdentity.mock.calls.map(([path]) => path)).toEqual(['/out/123.jpg']);
    expect(writes).toEqual(['/out/123.jpg while saving']);
  });

  it.each([
    ['the photo exists', ['/out/123.jpg'], ['/out/123.jpg'], true],
    ['only the sheet exists', ['/out/123 sheet.jpg'], ['/out/123 sheet.jpg'], false],
    ['both exist', ['/out/123.jpg', '/out/123 sheet.jpg'], ['/out/123.jpg', '/out/123 sheet.jpg'], true],
  ])('asks one question when %s, naming what exists, and Overwrite writes both', async (_case, existing, named, replacesPhoto) => {
    const { state, writes, saving } = setUp(withSheet, existing);
    await saving.savePhoto();
    expect(writes).toEqual([]);
    expect(state.question).toMatchObject({ path: '/out/123.jpg', sheetPath: '/out/123 sheet.jpg', existing: named });
    await saving.overwrite();
    expect(writes).toEqual(['/out/123.jpg while saving', '/out/123 sheet.jpg while saving']);
    // The photo is told as replaced only where a photo was.
    expect(state).toMatchObject({ question: null, replaced: [replacesPhoto], moves: 1 });
  });

  it('numbers both alike with Keep both, at the first number free for both', async () => {
    const { state, writes, saving } = setUp(withSheet, ['/out/123.jpg', '/out/123 (2) sheet.jpg']);
    await saving.savePhoto();
    await saving.keepBoth();
    expect(writes).toEqual(['/out/123 (3).jpg while saving', '/out/123 (3) sheet.jpg while saving']);
    expect(state.marks).toEqual(['3 as 123 (3).jpg at /out/123 (3).jpg']);
  });

  it("replaces the photo's own photo and sheet without asking, and asks once either changed", async () => {
    const { state, writes, files, saving } = setUp(withSheet);
    await saving.savePhoto();
    await saving.savePhoto();
    expect(state.question).toBeNull();
    expect(writes).toHaveLength(4);
    files.set('/out/123 sheet.jpg', 'edited by hand');
    await saving.savePhoto();
    expect(state.question?.existing).toEqual(['/out/123 sheet.jpg']);
    expect(writes).toHaveLength(4);
  });

  it('writes nothing when the sheet cannot be made, and says why', async () => {
    const { state, services, writes, saving } = setUp(withSheet);
    services.renderSheet.mockRejectedValueOnce(
      Object.assign(new Error('at 50 dpi the photo is larger than a 10 × 15 cm sheet'), { code: 'SHEET_TOO_SMALL' }),
    );
    await saving.savePhoto();
    expect(writes).toEqual([]);
    expect(state).toMatchObject({
      marks: [],
      moves: 0,
      saveFailure: 'Could not save 123.jpg: at 50 dpi the photo is larger than a 10 × 15 cm sheet',
    });
  });

  it('keeps the photo saved when its sheet cannot be written, stays on it and says why', async () => {
    const { state, services, writes, saving } = setUp(withSheet);
    services.writeFile.mockImplementation(async (path: string) => {
      if (path.endsWith(' sheet.jpg')) throw diskFull;
      writes.push(path);
      return `written ${path}`;
    });
    await saving.savePhoto();
    expect(writes).toEqual(['/out/123.jpg']);
    expect(state).toMatchObject({ marks: ['3 as 123.jpg at /out/123.jpg'], moves: 0, saveFailure: 'Could not save 123 sheet.jpg: the disk is full' });
    expect(state.saved[0].sheet).toBeNull();
  });
});

describe('saving within a file-size limit', () => {
  const visa = { framingPreset: 'us-visa', outputWidth: 1200, outputHeight: 1200, minFileKB: 54, maxFileKB: 240 };

  it('asks the host for the limits and the smallest size the document takes, and records a lower quality', async () => {
    const { state, services, saving } = setUp({ settings: visa });
    services.renderOutput.mockImplementationOnce(async (request) => ({ bytes: new Uint8Array([0xff, 0xd8]), quality: 71, width: request.width, height: request.height, dpi: 300 }));
    await saving.savePhoto();
    expect(services.renderOutput.mock.calls[0][0]).toMatchObject({
      width: 1200,
      height: 1200,
      quality: 92,
      limits: { minKB: 54, maxKB: 240 },
      smallest: { width: 600, height: 600 },
    });
    expect(state.saved[0].lowered).toEqual({ quality: 71, width: 1200, height: 1200, maxKB: 240, resized: false });
  });

  it.each([
    ['at the quality set', 92, 1200, null],
    ['a floor met by a higher quality', 97, 1200, null],
    ['made smaller in pixels', 88, 900, { quality: 88, width: 900, height: 900, maxKB: 240, resized: true }],
  ])('records %s as it was', async (_case, quality, side, lowered) => {
    const { state, services, saving } = setUp({ settings: visa });
    services.renderOutput.mockImplementationOnce(async () => ({ bytes: new Uint8Array([0xff, 0xd8]), quality, width: side, height: side, dpi: 300 }));
    await saving.savePhoto();
    expect(state.saved[0].lowered).toEqual(lowered);
  });

  it('asks for no limits without them, so the request is as it always was', async () => {
    const { services, saving } = setUp();
    await saving.savePhoto();
    const request = services.renderOutput.mock.calls[0][0];
    expect('limits' in request || 'smallest' in request).toBe(false);
  });

  it('writes nothing, the sheet neither, when no quality or size fits the cap, and says why', async () => {
    const { state, services, writes, saving } = setUp({ name: '1042', settings: { ...visa, printSheet: 'a4' } });
    services.renderOutput.mockRejectedValueOnce(
      Object.assign(new Error('it cannot be made smaller than 240 KB at an acceptable quality'), { code: 'FILE_SIZE_UNREACHABLE' }),
    );
    await saving.savePhoto();
    expect(writes).toEqual([]);
    expect(services.renderSheet).not.toHaveBeenCalled();
    expect(state).toMatchObject({
      marks: [],
      moves: 0,
      saveFailure: 'Could not save 1042.jpg: it cannot be made smaller than 240 KB at an acceptable quality',
    });
  });
});
