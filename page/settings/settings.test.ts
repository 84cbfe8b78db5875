import { beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';

// A fake key-value store behind the bridge: one record of keys, as the host keeps it in memory.
const fake = vi.hoisted(() => ({
  data: {} as Record<string, unknown>,
  written: [] as string[],
  openError: null as Error | null,
  opens: 0,
}));

vi.mock('../host/hostBridge', () => ({
  storeOpen: vi.fn(async () => {
    fake.opens++;
    if (fake.openError) throw fake.openError;
    return 7;
  }),
  storeGet: vi.fn(async (_store: number, key: string) =>
    Object.hasOwn(fake.data, key) ? [fake.data[key], true] : [null, false],
  ),
  storeSet: vi.fn(async (_store: number, key: string, value: unknown) => {
    fake.data = { ...fake.data, [key]: JSON.parse(JSON.stringify(value)) };
  }),
  storeSave: vi.fn(async () => {
    fake.written.push(JSON.stringify(fake.data));
  }),
}));

type SettingsModule = typeof import('./settings');
let settings: SettingsModule;

beforeEach(async () => {
  fake.data = {};
  fake.written = [];
  fake.openError = null;
  fake.opens = 0;
  // A fresh module for every test: the file is opened once per page life.
  vi.resetModules();
  settings = await import('./settings');
});

describe('loadSettings', () => {
  const defaults = { destinationDir: null, renameRule: 'last-word', outputWidth: 600, outputHeight: 800, jpegQuality: 92 };

  it.each([
    ['no key at all', undefined, defaults],
    ['a stored null', null, defaults],
    ['a stored list', [1, 2], defaults],
    ['a stored number', 5, defaults],
    ['only a width', { outputWidth: 1200 }, { ...defaults, outputWidth: 1200 }],
    ['a stored null folder among set fields', { destinationDir: null, jpegQuality: 70 }, { ...defaults, jpegQuality: 70 }],
    ['extra fields', { zoom: 2, Zoom: { a: 1 } }, { ...defaults, zoom: 2, Zoom: { a: 1 } }],
    [
      'a full record',
      { destinationDir: '/out', renameRule: 'first-word', outputWidth: 100.5, outputHeight: 200, jpegQuality: 50 },
      { destinationDir: '/out', renameRule: 'first-word', outputWidth: 100.5, outputHeight: 200, jpegQuality: 50 },
    ],
  ])('lays %s over the defaults', async (_, stored, expected) => {
    if (stored !== undefined) fake.data = { settings: stored };
    expect(await settings.loadSettings()).toStrictEqual(expected);
  });

  it('keeps a stored null over a default that is set', async () => {
    fake.data = { settings: { outputWidth: null } };
    expect((await settings.loadSettings()).outputWidth).toBeNull();
  });

  it('gives a new record each time, never the defaults themselves', async () => {
    const first = await settings.loadSettings();
    expect(first).not.toBe(settings.defaultSettings);
    expect(await settings.loadSettings()).not.toBe(first);
  });
});

describe('opening the settings file', () => {
  it('opens once for any number of loads and saves', async () => {
    await Promise.all([settings.loadSettings(), settings.saveSettings({ ...settings.defaultSettings, destinationDir: '/x' })]);
    await settings.loadSettings();
    expect(fake.opens).toBe(1);
  });

  it('stays failed after a failed open', async () => {
    fake.openError = new Error('disk gone');
    await expect(settings.loadSettings()).rejects.toThrow('disk gone');
    fake.openError = null;
    await expect(settings.saveSettings({ ...settings.defaultSettings })).rejects.toThrow('disk gone');
    expect(fake.opens).toBe(1);
  });
});

describe('saveSettings', () => {
  it('replaces the settings key, keeps other keys, and writes the file', async () => {
    fake.data = { other: [1], settings: { zoom: 1, outputWidth: 10 } };
    const record = { ...(await settings.loadSettings()), destinationDir: '/out' };
    await settings.saveSettings(record);
    expect(fake.written).toHaveLength(1);
    expect(JSON.parse(fake.written[0])).toStrictEqual({
      other: [1],
      settings: { destinationDir: '/out', renameRule: 'last-word', outputWidth: 10, outputHeight: 800, jpegQuality: 92, zoom: 1 },
    });
  });
});

describe('settingsStore', () => {
  it('starts with the defaults and notifies on every set, same content or not', () => {
    expect(get(settings.settingsStore)).toStrictEqual({ ...settings.defaultSettings });
    const seen: unknown[] = [];
    const stop = settings.settingsStore.subscribe((value) => seen.push(value));
    const record = { ...settings.defaultSettings };
    settings.settingsStore.set(record);
    settings.settingsStore.set({ ...record });
    stop();
    expect(seen).toHaveLength(3);
  });
});
