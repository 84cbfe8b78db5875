import { describe, expect, it } from 'vitest';
import { emptyRosterProblem, noHeaderProblem, noRowsProblem, notUtf8Problem, readRosterTable } from './rosterTable';

const bytes = (text: string) => new TextEncoder().encode(text);

describe('reading a roster file', () => {
  it.each([
    ['commas', 'number,name\n1,Ada Lovelace\n2,Alan Turing\n'],
    ['semicolons (spreadsheets in many locales)', 'number;name\n1;Ada Lovelace\n2;Alan Turing'],
    ['tabs', 'number\tname\r\n1\tAda Lovelace\r\n2\tAlan Turing\r\n'],
    ['a byte-order mark and old Mac line ends', '\uFEFFnumber,name\r1,Ada Lovelace\r2,Alan Turing\r'],
    ['blank lines and spaces around cells', '\n number , name \n\n1, Ada Lovelace\n\n2 ,Alan Turing \n\n'],
    ['a separator after every cell', 'number,name,\n1,Ada Lovelace,\n2,Alan Turing,\n'],
  ])('reads a table separated by %s', (_case, text) => {
    expect(readRosterTable(bytes(text))).toEqual({
      table: {
        columns: ['number', 'name'],
        rows: [
          ['1', 'Ada Lovelace'],
          ['2', 'Alan Turing'],
        ],
      },
    });
  });

  it('takes quoted cells with separators, doubled quotes and line breaks, and pads short rows', () => {
    const text = 'id,"name, full",note\n7,"Smith, ""Jo""","two\nlines"\n8,Lee\n"9",  "Ng"  ,x';
    expect(readRosterTable(bytes(text))).toEqual({
      table: {
        columns: ['id', 'name, full', 'note'],
        rows: [
          ['7', 'Smith, "Jo"', 'two\nlines'],
          ['8', 'Lee', ''],
          ['9', 'Ng', 'x'],
        ],
      },
    });
  });

  it('chooses the separator from the header, not from quoted cells', () => {
    const read = readRosterTable(bytes('"a;b";name\n1;Ada'));
    expect(read).toEqual({ table: { columns: ['a;b', 'name'], rows: [['1', 'Ada']] } });
  });

  it.each([
    ['Latin-1 bytes', new Uint8Array([0x6e, 0x2c, 0x6e, 0x61, 0x6d, 0x65, 0x0a, 0x31, 0x2c, 0xe9]), notUtf8Problem],
    ['UTF-16 text', new Uint8Array([0xff, 0xfe, 0x6e, 0x00, 0x2c, 0x00, 0x6d, 0x00, 0xd8]), notUtf8Problem],
    ['nothing', bytes(''), emptyRosterProblem],
    ['only blank lines', bytes('\r\n \n'), emptyRosterProblem],
    ['a header of one column', bytes('name\nAda\n'), noHeaderProblem],
    ['data where the header should be', bytes('12345,Ada Lovelace\n12346,Alan Turing'), noHeaderProblem],
    ['a header with an empty column name', bytes('number,,name\n1,x,Ada'), noHeaderProblem],
    ['a header naming a column twice', bytes('name,name\nAda,Ada'), noHeaderProblem],
    ['a header and no rows', bytes('number,name\n'), noRowsProblem],
    ['a quote never closed', bytes('number,name\n1,Ada\n2,"Alan\n3,Grace'), 'A quote opened on line 3 of the roster is never closed.'],
  ])('says what is wrong with %s', (_case, content, problem) => {
    expect(readRosterTable(content)).toEqual({ problem });
  });
});
