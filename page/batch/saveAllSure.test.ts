import { describe, expect, it, vi } from 'vitest';
import { createSaveAll, saveAllLine, type SaveAllPage, type SaveAllStatus } from './saveAllSure';
import type { SaveAllItem } from './saveAllPlan';
import type { SavingServices } from '../output/saving';
import type { OutputRequest, OutputSettings } from '../output/outputRequest';

const settings: OutputSettings = { destinationDir: '/out', outputWidth: 600, outputHeight: 800, jpegQuality: 92 };
const items: SaveAllItem[] = [0, 1, 2].map((index) => ({ index, fileName: `${index + 1}.jpg`, crop: { x: 0, y: 0, width: 30, height: 40 } }));

function pageAndHost(existing: string[] = []) {
  const files = new Set(existing.map((name) => `/out/${name}`));
  const statuses: (SaveAllStatus | null)[] = [];
  const marks: string[] = [];
  let saving = false;
  let release!: () => void;
  let hold: Promise<void> | null = null;
  const services: SavingServices = {
    outputPath: async (folder, name) => `${folder}/${name}.jpg`,
    keepBothPath: vi.fn(),
    fileIdentity: async (path) => (files.has(path) ? 'theirs' : null),
    renderOutput: vi.fn(async (request: OutputRequest) => ({ bytes: new TextEncoder().encode(request.path), quality: request.quality, width: request.width, height: request.height, dpi: request.dpi })),
    renderSheet: vi.fn(async () => new TextEncoder().encode('sheet')),
    writeFile: vi.fn(async (path: string, _bytes: Uint8Array, options?: { replace?: boolean }) => {
      await hold;
      if (options?.replace === false && files.has(path)) throw Object.assign(new Error('File exists'), { code: 'EEXIST' });
      files.add(path);
      return `identity of ${path}`;
    }),
  };
  const page: SaveAllPage = {
    settings: () => settings,
    photoPath: (index) => `/in/photo ${index}.jpg`,
    isSaving: () => saving,
    setSaving: (value) => (saving = value),
    setStatus: (status) => statuses.push(status),
    status: () => statuses.at(-1) ?? null,
    markSavedAsSure: (index, saved) => void marks.push(`saved ${index} ${saved.savedAs} ${saved.path} ${saved.identity}`),
    markTaken: (index, fileName) => void marks.push(`taken ${index} ${fileName}`),
  };
  const holdWrites = () => (hold = new Promise((done) => (release = done)));
  return { files, statuses, marks, services, page, saving: () => saving, holdWrites, release: () => release() };
}

describe('saving all sure photos from the overview', () => {
  it('renders each from its photo file, writes it without replacing, and marks it saved as sure', async () => {
    const { services, page, marks, statuses, saving } = pageAndHost(['2.jpg']);
    await createSaveAll(page, services).start(items);
    expect(services.renderOutput).toHaveBeenCalledWith(expect.objectContaining({ path: '/in/photo 0.jpg', width: 600, height: 800, quality: 92 }));
    expect(services.writeFile).toHaveBeenCalledWith('/out/1.jpg', expect.any(Uint8Array), { replace: false });
    expect(marks).toEqual(['saved 0 1.jpg /out/1.jpg identity of /out/1.jpg', 'taken 1 2.jpg', 'saved 2 3.jpg /out/3.jpg identity of /out/3.jpg']);
    expect(statuses.map((status) => (status ? saveAllLine(status) : null))).toEqual([
      'Saving 1 of 3: 1.jpg',
      'Saving 2 of 3: 2.jpg',
      'Saving 3 of 3: 3.jpg',
      'Saved 2 sure photos. 1 name was taken: that photo is now doubtful.',
    ]);
    expect(saving()).toBe(false);
  });

  it('holds the page’s saving flag while it runs, starts no second run, and cancels after the file being written', async () => {
    const { services, page, marks, statuses, saving, holdWrites, release } = pageAndHost();
    const saveAll = createSaveAll(page, services);
    holdWrites();
    const run = saveAll.start(items);
    await vi.waitFor(() => expect(services.writeFile).toHaveBeenCalledTimes(1));
    expect(saving()).toBe(true);
    await saveAll.start(items);
    saveAll.cancel();
    expect(saveAllLine(statuses.at(-1)!)).toBe('Stopping after 1.jpg…');
    release();
    await run;
    await saveAll.settled();
    expect(marks).toEqual(['saved 0 1.jpg /out/1.jpg identity of /out/1.jpg']);
    expect(saveAllLine(statuses.at(-1)!)).toBe('Cancelled after 1 sure photo; the rest are still to do.');
    expect(saving()).toBe(false);
  });

  it('does not start while a save by hand is writing, or without a destination', async () => {
    const { services, page } = pageAndHost();
    page.setSaving(true);
    await createSaveAll(page, services).start(items);
    page.setSaving(false);
    await createSaveAll({ ...page, settings: () => ({ ...settings, destinationDir: null }) }, services).start(items);
    expect(services.renderOutput).not.toHaveBeenCalled();
  });

  it("writes each print sheet beside its photo without replacing, and leaves a photo whose sheet's name is taken", async () => {
    const { services, page, marks, files } = pageAndHost(['2 sheet.jpg']);
    const withSheets = { ...page, settings: () => ({ ...settings, printSheet: '10x15' as const }) };
    await createSaveAll(withSheets, services).start(items);
    expect(marks).toEqual(['saved 0 1.jpg /out/1.jpg identity of /out/1.jpg', 'taken 1 2.jpg', 'saved 2 3.jpg /out/3.jpg identity of /out/3.jpg']);
    expect([...files].sort()).toEqual(['/out/1 sheet.jpg', '/out/1.jpg', '/out/2 sheet.jpg', '/out/3 sheet.jpg', '/out/3.jpg']);
    expect(services.writeFile).toHaveBeenCalledWith('/out/1 sheet.jpg', expect.any(Uint8Array), { replace: false });
  });

  it('says which file failed and why, and how many were saved before it', async () => {
    const { services, page, statuses, files } = pageAndHost();
    services.writeFile = vi.fn(async (path: string) => {
      if (path.endsWith('2.jpg')) throw Object.assign(new Error('No space left on device'), { code: 'ENOSPC' });
      files.add(path);
      return 'identity';
    });
    await createSaveAll(page, services).start(items);
    expect(saveAllLine(statuses.at(-1)!)).toBe('Could not save 2.jpg: the disk is full. Saved 1 sure photo before it; the rest are still to do.');
    expect([...files]).toEqual(['/out/1.jpg']);
  });
});
