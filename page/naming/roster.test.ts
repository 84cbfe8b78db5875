import { describe, expect, it } from 'vitest';
import { defaultColumns, indexRoster, missingEntries, proposeRosterName, rosterEntryFor, rosterProposal, rosterSummary, type Roster } from './roster';
import type { RosterTable } from './rosterTable';
import { isValidName } from './naming';

const table: RosterTable = {
  columns: ['student_id', 'class', 'full_name'],
  rows: [
    ['1001', '3A', 'Ada Lovelace'],
    ['S-17', '3B', 'Alan Turing'],
    ['1001', '3C', 'Someone Else'],
    ['Émile', '3A', 'Émile Zola'],
    ['', '3A', 'No Number'],
    ['1003', '3B', ''],
    ['Grace Hopper', '3C', 'Hopper Grace'],
  ],
};
const roster = indexRoster(table, 'student_id', 'full_name') as Roster;

describe('a roster indexed by its columns', () => {
  it('keeps the first row of a repeated key and leaves out rows without a key or a name', () => {
    expect([...roster.entries.values()].map((entry) => entry.name)).toEqual(['Ada Lovelace', 'Alan Turing', 'Émile Zola', 'Hopper Grace']);
    expect(roster).toMatchObject({ duplicates: 1, incomplete: 2 });
    expect(rosterSummary(roster)).toBe(
      '4 names in the roster. 1 row repeats a student_id listed above; the first row of each is used. ' +
        '2 rows without a student_id or a full_name left out.',
    );
  });

  it('is not made for a column the table does not have', () => {
    expect(indexRoster(table, 'student_id', 'Name')).toBeNull();
  });

  it.each([
    [['id', 'Name'], { matchColumn: 'id', nameColumn: 'Name' }],
    [['Full name', 'Staff number'], { matchColumn: 'Staff number', nameColumn: 'Full name' }],
    [['file name', 'number', 'surname'], { matchColumn: 'file name', nameColumn: 'surname' }],
    [['code', 'label', 'x'], { matchColumn: 'code', nameColumn: 'label' }],
  ])('offers first the columns %j', (columns, expected) => {
    expect(defaultColumns(columns)).toEqual(expected);
  });
});

describe('a photo matched to the roster', () => {
  it.each([
    ['1001.jpg', 'Ada Lovelace'],
    ['Ada L 1001.JPEG', 'Ada Lovelace'],
    ['s-17.png', 'Alan Turing'],
    ['  S-17  .jpg', 'Alan Turing'],
    // Decomposed, as some systems spell file names.
    ['E\u0301mile.jpg', 'Émile Zola'],
    ['Grace Hopper.jpg', 'Hopper Grace'],
    ['1001 extra.jpg', null],
    ['10011.jpg', null],
    ['1003.jpg', null],
  ])('%s gets %s', (fileName, name) => {
    expect(rosterEntryFor(roster, fileName)?.name ?? null).toBe(name);
  });

  it('is named by the roster, and by the naming rule when it is not in it or no roster is in force', () => {
    expect(proposeRosterName('Ada L 1001.jpg', 'first-word', roster)).toBe('Ada Lovelace');
    expect(proposeRosterName('Bob B 2002.jpg', 'first-word', roster)).toBe('Bob');
    expect(proposeRosterName('Ada L 1001.jpg', 'last-word', null)).toBe('1001');
  });

  it.each([
    ['a line feed in a quoted cell', 'Line\nFeed', { name: 'Line Feed', droppedDots: false }],
    ['a carriage return and a tab', 'Ada\r\n\tLovelace', { name: 'Ada   Lovelace', droppedDots: false }],
    ['a right-to-left override', 'Nadia \u202E1234gpj.exe', { name: 'Nadia 1234gpj.exe', droppedDots: false }],
    ['marks and isolates', '\u200FSara\u2066 \u061CAli\u2069\u200E', { name: 'Sara Ali', droppedDots: false }],
    ['a leading dot', '.hidden', { name: 'hidden', droppedDots: true }],
    ['dots and spaces in front', ' . .hidden', { name: 'hidden', droppedDots: true }],
    ['only dots', '...', { name: '', droppedDots: true }],
    ['dots inside and at the end', 'J.R.R. Tolkien Jr.', { name: 'J.R.R. Tolkien Jr', droppedDots: false }],
    ['a dot at the end', 'Nguyen, Bao; Jr.', { name: 'Nguyen, Bao; Jr', droppedDots: false }],
    ['quotation marks', 'O\'Neill, "Pat"', { name: "O'Neill, Pat", droppedDots: false }],
    ['a slash and a colon', 'Ng/Le: Ann', { name: 'Ng-Le- Ann', droppedDots: false }],
  ])('gives a roster name with %s as a name fit to save', (_, name, expected) => {
    const named = indexRoster({ columns: ['number', 'name'], rows: [['5001', name]] }, 'number', 'name') as Roster;
    const proposal = rosterProposal('A B 5001.jpg', 'last-word', named);
    expect(proposal).toMatchObject(expected);
    expect(isValidName(proposal.name) || proposal.name === '').toBe(true);
  });
});

describe('the roster entries that got no photo', () => {
  it('are those no saved photo matches, in roster order', () => {
    expect(missingEntries(roster, ['x 1001.jpg', 'Grace Hopper.png', 'unknown.jpg']).map((entry) => entry.key)).toEqual(['S-17', 'Émile']);
    expect(missingEntries(roster, [])).toHaveLength(4);
  });
});
