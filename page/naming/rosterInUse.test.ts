import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/hostBridge', async (original) => ({
  ...(await original<typeof import('../host/hostBridge')>()),
  readFile: vi.fn(),
}));

import { HostError, readFile } from '../host/hostBridge';
import { readRoster, rosterMaxBytes, rosterOfSettings } from './rosterInUse';

const settings = { destinationDir: '/out', rosterFile: '/r.csv', rosterMatchColumn: 'number', rosterNameColumn: 'name' };
const tooLarge = new HostError('readFile', 'it is 200 MB; the largest accepted is 8 MB', 'FILE_TOO_LARGE');

describe('reading the roster', () => {
  beforeEach(() => void vi.spyOn(console, 'error').mockImplementation(() => {}));

  it('asks for at most 8 MB, more than a roster of 100,000 rows takes', async () => {
    const rows = Array.from({ length: 100_000 }, (_, i) => `${1_000_000 + i},Firstname Lastname-Longer ${i}`);
    const text = new TextEncoder().encode(`number,name\n${rows.join('\n')}\n`);
    expect(text.byteLength).toBeLessThan(4_000_000);
    vi.mocked(readFile).mockResolvedValueOnce(text);
    const read = await readRoster('/r.csv');
    expect('table' in read && read.table.rows.length).toBe(100_000);
    expect(vi.mocked(readFile)).toHaveBeenCalledWith('/r.csv', { maxBytes: rosterMaxBytes });
    expect(rosterMaxBytes).toBe(8_000_000);
  });

  it.each([
    ['a file over the limit', tooLarge, 'This roster is too large to use: it is 200 MB; the largest accepted is 8 MB.'],
    ['a file that is gone', new HostError('readFile', 'No such file or directory', 'ENOENT'), 'Could not read the roster: it does not exist'],
  ])('says why %s cannot be used, on the settings screen and on the roster chip', async (_, error, message) => {
    vi.mocked(readFile).mockRejectedValueOnce(error);
    expect(await readRoster('/r.csv')).toEqual({ problem: message });
    vi.mocked(readFile).mockRejectedValueOnce(error);
    expect(await rosterOfSettings(settings)).toEqual({ kind: 'failed', message });
  });
});
