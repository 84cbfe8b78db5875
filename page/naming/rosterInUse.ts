// The roster the batch takes its names from: read through the host when the tool starts and
// when the settings screen opens.

import { fileTooLargeCode, HostError, readFile } from '../host/hostBridge';
import { plainReason } from '../host/failureText';
import { indexRoster, type Roster } from './roster';
import { readRosterTable, type RosterRead } from './rosterTable';

export type RosterInUse =
  | { kind: 'none' }
  | { kind: 'loaded'; roster: Roster }
  /** A roster is set but could not be used; the naming rule gives every name meanwhile. */
  | { kind: 'failed'; message: string };

/**
 * The largest roster read. A roster of 100,000 rows is under 4 MB; a far larger file is not a
 * roster, and reading it whole would hold the page up.
 */
export const rosterMaxBytes = 8_000_000;

/** The roster file's table, or why it cannot be used; never rejects. */
export async function readRoster(path: string): Promise<RosterRead> {
  try {
    return readRosterTable(await readFile(path, { maxBytes: rosterMaxBytes }));
  } catch (error) {
    console.error('roster not read', error);
    if (error instanceof HostError && error.code === fileTooLargeCode) return { problem: `This roster is too large to use: ${error.message}.` };
    return { problem: `Could not read the roster: ${plainReason(error)}` };
  }
}

/** The settings keys that name a roster; a record may hold any other keys as well. */
export interface RosterKeys {
  rosterFile?: unknown;
  rosterMatchColumn?: unknown;
  rosterNameColumn?: unknown;
}

/** The roster the settings name, with the columns they choose. */
export async function rosterOfSettings(settings: RosterKeys): Promise<RosterInUse> {
  const { rosterFile, rosterMatchColumn, rosterNameColumn } = settings;
  if (typeof rosterFile !== 'string') return { kind: 'none' };
  const read = await readRoster(rosterFile);
  if ('problem' in read) return { kind: 'failed', message: read.problem };
  const roster = indexRoster(read.table, String(rosterMatchColumn), String(rosterNameColumn));
  if (roster === null) return { kind: 'failed', message: columnsGoneMessage };
  return { kind: 'loaded', roster };
}

export const columnsGoneMessage = 'The roster no longer has the chosen columns; choose them again in the settings.';

/** The roster to take names from, when one is loaded. */
export function rosterOf(inUse: RosterInUse): Roster | null {
  return inUse.kind === 'loaded' ? inUse.roster : null;
}
