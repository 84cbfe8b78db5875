// The settings screen's roster: which file and columns the working copy names, and whether what
// was read from that file can be put in force.

import { defaultColumns, indexRoster, rosterSummary, type Roster } from '../naming/roster';
import type { RosterInUse } from '../naming/rosterInUse';
import type { RosterRead, RosterTable } from '../naming/rosterTable';
import type { SettingsDraft } from './settingsForm';

export type RosterCheck =
  | { kind: 'none' }
  | { kind: 'reading' }
  | { kind: 'problem'; message: string }
  | { kind: 'ready'; table: RosterTable; roster: Roster; summary: string };

export const rosterFilePatterns = ['*.csv', '*.CSV', '*.tsv', '*.TSV', '*.txt', '*.TXT'] as const;

/** The working copy naming this roster file; columns it had are kept when the file still has them. */
export function withRosterFile(draft: SettingsDraft, path: string, table: RosterTable): SettingsDraft {
  const keep = (column: unknown) => typeof column === 'string' && table.columns.includes(column);
  const columns =
    keep(draft.rosterMatchColumn) && keep(draft.rosterNameColumn)
      ? { matchColumn: String(draft.rosterMatchColumn), nameColumn: String(draft.rosterNameColumn) }
      : defaultColumns(table.columns);
  return { ...draft, rosterFile: path, rosterMatchColumn: columns.matchColumn, rosterNameColumn: columns.nameColumn };
}

/** The working copy without a roster: its keys go, so the settings file is as it was before rosters. */
export function withoutRoster(draft: SettingsDraft): SettingsDraft {
  const { rosterFile: _file, rosterMatchColumn: _match, rosterNameColumn: _name, ...rest } = draft;
  return rest as SettingsDraft;
}

/** What the file read gives under the working copy's columns. */
export function checkRoster(draft: SettingsDraft, read: RosterRead): RosterCheck {
  if ('problem' in read) return { kind: 'problem', message: read.problem };
  const roster = indexRoster(read.table, String(draft.rosterMatchColumn), String(draft.rosterNameColumn));
  if (roster === null) return { kind: 'problem', message: 'Choose the column to match and the column with the names.' };
  return { kind: 'ready', table: read.table, roster, summary: rosterSummary(roster) };
}

/** Settings can be saved without a roster or with one that was read and indexed. */
export function rosterAllowsSave(check: RosterCheck): boolean {
  return check.kind === 'none' || check.kind === 'ready';
}

/** The roster to put in force when the settings are saved. */
export function rosterInUseOf(check: RosterCheck): RosterInUse {
  return check.kind === 'ready' ? { kind: 'loaded', roster: check.roster } : { kind: 'none' };
}
