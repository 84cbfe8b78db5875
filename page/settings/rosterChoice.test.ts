import { describe, expect, it } from 'vitest';
import { checkRoster, rosterAllowsSave, rosterInUseOf, withoutRoster, withRosterFile } from './rosterChoice';
import { defaultSettings } from './settings';
import type { SettingsDraft } from './settingsForm';

const base: SettingsDraft = { ...defaultSettings, destinationDir: '/out' };
const table = { columns: ['number', 'name', 'nickname'], rows: [['1', 'Ada Lovelace', 'Ada']] };

describe("the settings screen's roster", () => {
  it('takes the columns offered first for a new file, and keeps chosen ones the next file still has', () => {
    const first = withRosterFile(base, '/r/a.csv', table);
    expect(first).toMatchObject({ rosterFile: '/r/a.csv', rosterMatchColumn: 'number', rosterNameColumn: 'name' });
    const chosen = { ...first, rosterNameColumn: 'nickname' };
    expect(withRosterFile(chosen, '/r/b.csv', table)).toMatchObject({ rosterFile: '/r/b.csv', rosterNameColumn: 'nickname' });
    const other = { columns: ['id', 'full name'], rows: [['1', 'Ada']] };
    expect(withRosterFile(chosen, '/r/c.csv', other)).toMatchObject({ rosterMatchColumn: 'id', rosterNameColumn: 'full name' });
  });

  it('leaves no roster key behind when the roster is removed, so the settings file is as before', () => {
    const removed = withoutRoster(withRosterFile(base, '/r/a.csv', table));
    expect(JSON.stringify(removed)).toBe(JSON.stringify(base));
  });

  it('lets the settings be saved with no roster or a ready one, never with one being read or unusable', () => {
    const draft = withRosterFile(base, '/r/a.csv', table);
    const ready = checkRoster(draft, { table });
    expect(ready).toMatchObject({ kind: 'ready', summary: '1 name in the roster.' });
    expect(rosterInUseOf(ready)).toMatchObject({ kind: 'loaded', roster: { nameColumn: 'name' } });
    const unusable = checkRoster(draft, { problem: 'not UTF-8' });
    const lostColumn = checkRoster({ ...draft, rosterNameColumn: 'gone' }, { table });
    expect([ready, unusable, lostColumn, { kind: 'reading' as const }, { kind: 'none' as const }].map(rosterAllowsSave)).toEqual([
      true,
      false,
      false,
      false,
      true,
    ]);
    expect(rosterInUseOf(unusable)).toEqual({ kind: 'none' });
  });
});
