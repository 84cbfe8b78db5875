// Names from a roster: which column identifies a person and which gives the name, the lookup of a
// photo's file name in it, and the people who got no photo. Pure functions over plain records.

import { fitProposal, proposalFor, proposeName, trimName, type Proposal, type RenameRule } from './naming';
import type { RosterTable } from './rosterTable';

export interface RosterEntry {
  /** The match column's value as written in the roster. */
  key: string;
  name: string;
}

export interface Roster {
  /** The column matched against file names, and the one that gives the name. */
  matchColumn: string;
  nameColumn: string;
  /** Entries by their folded key; a key that comes again keeps its first entry. */
  entries: ReadonlyMap<string, RosterEntry>;
  /** Rows whose key an earlier row already had. */
  duplicates: number;
  /** Rows without a key or without a name. */
  incomplete: number;
}

/**
 * The key as compared: trimmed, in one Unicode form (file names from some systems arrive
 * decomposed), letter case ignored, as file names are on many systems.
 */
export function foldKey(text: string): string {
  return trimName(text).normalize('NFC').toLowerCase();
}

/** The columns to offer first: a column called "name" (in any case) for the name, the first other one to match. */
export function defaultColumns(columns: readonly string[]): { matchColumn: string; nameColumn: string } {
  const named = columns.find((column) => /name/i.test(column) && !/file/i.test(column));
  const nameColumn = named ?? columns[1] ?? columns[0];
  const matchColumn = columns.find((column) => column !== nameColumn) ?? columns[0];
  return { matchColumn, nameColumn };
}

/** The roster's entries by the chosen columns; null when either column is not in the table. */
export function indexRoster(table: RosterTable, matchColumn: string, nameColumn: string): Roster | null {
  const keyAt = table.columns.indexOf(matchColumn);
  const nameAt = table.columns.indexOf(nameColumn);
  if (keyAt < 0 || nameAt < 0) return null;
  const entries = new Map<string, RosterEntry>();
  let duplicates = 0;
  let incomplete = 0;
  for (const row of table.rows) {
    const key = row[keyAt];
    const name = row[nameAt];
    const folded = foldKey(key);
    if (folded === '' || trimName(name) === '') incomplete += 1;
    else if (entries.has(folded)) duplicates += 1;
    else entries.set(folded, { key, name });
  }
  return { matchColumn, nameColumn, entries, duplicates, incomplete };
}

/** The entry for a photo: its file name without the extension, or the last word of it, is a key. */
export function rosterEntryFor(roster: Roster, fileName: string): RosterEntry | null {
  const whole = foldKey(proposeName(fileName, 'whole-name'));
  const lastWord = foldKey(proposeName(fileName, 'last-word'));
  return roster.entries.get(whole) ?? roster.entries.get(lastWord) ?? null;
}

/** The proposal: the roster's name for the photo when it has one, else the naming rule's. */
export function rosterProposal(fileName: string, rule: RenameRule | string, roster: Roster | null): Proposal {
  const entry = roster === null ? null : rosterEntryFor(roster, fileName);
  return entry === null ? proposalFor(fileName, rule) : fitProposal(entry.name);
}

/** The proposed name: the roster's name for the photo when it has one, else the naming rule's. */
export function proposeRosterName(fileName: string, rule: RenameRule | string, roster: Roster | null): string {
  return rosterProposal(fileName, rule, roster).name;
}

/** The entries no saved photo matches, in roster order. */
export function missingEntries(roster: Roster, savedFileNames: readonly string[]): RosterEntry[] {
  const served = new Set<RosterEntry>();
  for (const fileName of savedFileNames) {
    const entry = rosterEntryFor(roster, fileName);
    if (entry !== null) served.add(entry);
  }
  return [...roster.entries.values()].filter((entry) => !served.has(entry));
}

/** What the settings screen says about a loaded roster. */
export function rosterSummary(roster: Roster): string {
  const parts = [`${count(roster.entries.size, 'name')} in the roster.`];
  if (roster.duplicates > 0) {
    const rows = count(roster.duplicates, 'row');
    parts.push(`${rows} ${roster.duplicates === 1 ? 'repeats' : 'repeat'} a ${roster.matchColumn} listed above; the first row of each is used.`);
  }
  if (roster.incomplete > 0) {
    parts.push(`${count(roster.incomplete, 'row')} without a ${roster.matchColumn} or a ${roster.nameColumn} left out.`);
  }
  return parts.join(' ');
}

function count(amount: number, noun: string): string {
  return `${amount.toLocaleString('en-US')} ${noun}${amount === 1 ? '' : 's'}`;
}
