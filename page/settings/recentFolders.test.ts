import { beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';

// The settings file behind the bridge, and what each chooser was asked and answers.
const fake = vi.hoisted(() => ({
  data: {} as Record<string, unknown>,
  saves: 0,
  answer: null as string | null,
  asked: [] as { operation: string; folder: string | null }[],
}));

vi.mock('../host/hostBridge', () => ({
  storeOpen: vi.fn(async () => 3),
  storeGet: vi.fn(async (_store: number, key: string) => (Object.hasOwn(fake.data, key) ? [fake.data[key], true] : [null, false])),
  storeSet: vi.fn(async (_store: number, key: string, value: unknown) => {
    fake.data = { ...fake.data, [key]: JSON.parse(JSON.stringify(value)) };
  }),
  storeSave: vi.fn(async () => {
    fake.saves += 1;
  }),
  pickFolder: vi.fn(async (_title: string, folder: string | null) => (fake.asked.push({ operation: 'pickFolder', folder }), fake.answer)),
  pickFile: vi.fn(async (_title: string, _filter: string, _patterns: readonly string[], folder: string | null) => (
    fake.asked.push({ operation: 'pickFile', folder }), fake.answer
  )),
}));

type Module = typeof import('./recentFolders');
let recent: Module;

beforeEach(async () => {
  fake.data = {};
  fake.saves = 0;
  fake.answer = null;
  fake.asked = [];
  vi.resetModules();
  recent = await import('./recentFolders');
});

describe('the recent folders record', () => {
  it.each([
    ['nothing stored', undefined, { photos: [], destination: null, roster: null }],
    ['a list', ['/a'], { photos: [], destination: null, roster: null }],
    ['a full record', { photos: ['/a', '/b'], destination: '/out', roster: '/lists' }, { photos: ['/a', '/b'], destination: '/out', roster: '/lists' }],
    ['paths among other things', { photos: ['/a', 7, '', null, '/a', '/b'], destination: 3, roster: '' }, { photos: ['/a', '/b'], destination: null, roster: null }],
    ['too many photo folders', { photos: ['/1', '/2', '/3', '/4', '/5', '/6', '/7'] }, { photos: ['/1', '/2', '/3', '/4', '/5'], destination: null, roster: null }],
  ])('reads %s leniently', (_what, stored, expected) => {
    expect(recent.recentFoldersOf(stored)).toEqual(expected);
  });

  it.each([
    ['a new photo folder goes first', ['/b', '/a'], '/c', ['/c', '/b', '/a']],
    ['a known one moves to the front, once', ['/b', '/a', '/c'], '/a', ['/a', '/b', '/c']],
    ['the oldest drops out past five', ['/5', '/4', '/3', '/2', '/1'], '/6', ['/6', '/5', '/4', '/3', '/2']],
  ])('%s', (_what, photos, chosen, expected) => {
    const before = { photos, destination: '/out', roster: null };
    const after = recent.withChosenFolder(before, 'photos', chosen);
    expect(after).toEqual({ photos: expected, destination: '/out', roster: null });
    expect(before.photos).toEqual(photos);
  });

  it('keeps one folder for the destination and for the roster', () => {
    const once = recent.withChosenFolder(recent.noRecentFolders, 'destination', '/out');
    const twice = recent.withChosenFolder(once, 'roster', '/lists');
    expect(recent.withChosenFolder(twice, 'destination', '/elsewhere')).toEqual({ photos: [], destination: '/elsewhere', roster: '/lists' });
  });

  it.each([
    ['photos', '/newest'],
    ['destination', '/out'],
    ['roster', null],
  ] as const)('starts the %s chooser in %s', (purpose, expected) => {
    expect(recent.startFolderOf({ photos: ['/newest', '/older'], destination: '/out', roster: null }, purpose)).toBe(expected);
  });

  it.each([
    ['/home/ann/lists/class.csv', '/home/ann/lists'],
    ['/class.csv', '/'],
  ])('takes the folder of %s', (file, folder) => {
    expect(recent.folderOfFile(file)).toBe(folder);
  });
});

describe('the choosers', () => {
  it('open in the last folder chosen for the same purpose, and remember the answer without writing the file', async () => {
    fake.data = { settings: { destinationDir: '/out' }, recentFolders: { photos: ['/b', '/a'], destination: '/out' } };
    await recent.loadRecentFolders();
    fake.answer = '/a';
    expect(await recent.chooseFolder('photos', 'Photos')).toBe('/a');
    expect(await recent.chooseFolder('destination', 'Destination')).toBe('/a');
    expect(fake.asked).toEqual([
      { operation: 'pickFolder', folder: '/b' },
      { operation: 'pickFolder', folder: '/out' },
    ]);
    expect(fake.data.recentFolders).toEqual({ photos: ['/a', '/b'], destination: '/a', roster: null });
    expect(get(recent.recentFoldersStore).photos).toEqual(['/a', '/b']);
    expect(fake.data.settings).toEqual({ destinationDir: '/out' });
    expect(fake.saves).toBe(0);
  });

  it('keeps the folder a roster file was chosen in', async () => {
    fake.answer = '/lists/class.csv';
    expect(await recent.chooseFile('roster', 'Roster', 'Rosters', ['*.csv'])).toBe('/lists/class.csv');
    fake.answer = null;
    await recent.chooseFile('roster', 'Roster', 'Rosters', ['*.csv']);
    expect(fake.asked).toEqual([
      { operation: 'pickFile', folder: null },
      { operation: 'pickFile', folder: '/lists' },
    ]);
  });

  it('leaves the settings file as it was when a chooser is cancelled', async () => {
    fake.data = { settings: { destinationDir: null } };
    await recent.loadRecentFolders();
    expect(await recent.chooseFolder('photos', 'Photos')).toBeNull();
    expect(fake.data).toEqual({ settings: { destinationDir: null } });
  });
});
