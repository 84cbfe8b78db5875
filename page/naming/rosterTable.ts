// Reading a roster file: UTF-8 text with a header row, its cells separated by commas, semicolons
// (the CSV of spreadsheets in many locales) or tabs, quoted the CSV way. Pure: bytes in, a table
// or the reason there is none out.

export interface RosterTable {
  /** The header row's cells, trimmed. */
  columns: string[];
  /** Every later row that is not blank, as many cells as there are columns. */
  rows: string[][];
}

export type RosterRead = { table: RosterTable } | { problem: string };

export const notUtf8Problem = 'This roster is not UTF-8 text. Save it as "CSV UTF-8" (or UTF-8 text) and choose it again.';
export const emptyRosterProblem = 'This roster is empty.';
export const noHeaderProblem = 'The roster\'s first row must name its columns, for example: number,name';
export const noRowsProblem = 'The roster has a header row but no names under it.';

const separators = [',', ';', '\t'] as const;

/** The table in a roster file's bytes, or why it cannot be used. */
export function readRosterTable(bytes: Uint8Array): RosterRead {
  let text: string;
  try {
    // A byte-order mark is dropped by the decoder.
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return { problem: notUtf8Problem };
  }
  if (text.trim() === '') return { problem: emptyRosterProblem };
  const separator = separatorOf(text);
  const parsed = parseRows(text, separator);
  if ('problem' in parsed) return parsed;
  const [header, ...body] = parsed.rows;
  const columns = withoutTrailingEmpties(header.map((cell) => cell.trim()));
  if (!isHeader(columns)) return { problem: noHeaderProblem };
  const rows = body.map((row) => columns.map((_, index) => (row[index] ?? '').trim()));
  if (rows.length === 0) return { problem: noRowsProblem };
  return { table: { columns, rows } };
}

/** The separator that occurs most often outside quotes in the first line; a comma when none does. */
export function separatorOf(text: string): string {
  const counts = new Map<string, number>(separators.map((separator) => [separator, 0]));
  let quoted = false;
  for (const character of text) {
    if (character === '"') quoted = !quoted;
    else if (!quoted && (character === '\n' || character === '\r')) break;
    else if (!quoted && counts.has(character)) counts.set(character, counts.get(character)! + 1);
  }
  let best: string = ',';
  for (const separator of separators) if (counts.get(separator)! > counts.get(best)!) best = separator;
  return best;
}

/**
 * The rows of CSV text: cells split at the separator, a cell in double quotes may hold the
 * separator, line breaks and doubled quotes; lines end in CRLF, LF or CR; blank lines are left out.
 */
export function parseRows(text: string, separator: string): { rows: string[][] } | { problem: string } {
  const rows: string[][] = [];
  let row: string[] = [];
  let line = 1;
  let index = 0;
  while (index <= text.length) {
    // One cell from `index`: quoted when its first character other than a space is a quote.
    let cell: string;
    const opening = skipSpaces(text, index);
    if (text[opening] === '"') {
      const quoted = readQuoted(text, opening + 1);
      if (quoted === null) return { problem: `A quote opened on line ${line} of the roster is never closed.` };
      line += countLineBreaks(text, opening, quoted.end);
      const end = cellEnd(text, quoted.end, separator);
      cell = quoted.value + text.slice(quoted.end, end);
      index = end;
    } else {
      const end = cellEnd(text, index, separator);
      cell = text.slice(index, end);
      index = end;
    }
    row.push(cell);
    const ender = text[index];
    index += 1;
    if (ender === separator) continue;
    // A line break or the end of the text ends the row.
    if (ender === '\r' && text[index] === '\n') index += 1;
    if (row.length > 1 || row[0].trim() !== '') rows.push(row);
    row = [];
    line += 1;
  }
  return { rows };
}

function skipSpaces(text: string, from: number): number {
  let index = from;
  while (text[index] === ' ') index += 1;
  return index;
}

/** Where the cell starting at `from` ends: at the separator, a line break or the end. */
function cellEnd(text: string, from: number, separator: string): number {
  const separatorCode = separator.charCodeAt(0);
  let index = from;
  for (; index < text.length; index++) {
    const code = text.charCodeAt(index);
    if (code === separatorCode || code === 10 || code === 13) break;
  }
  return index;
}

/** A quoted cell's text from just after its opening quote, "" standing for one quote; null when it never closes. */
function readQuoted(text: string, from: number): { value: string; end: number } | null {
  let value = '';
  let index = from;
  for (;;) {
    const close = text.indexOf('"', index);
    if (close < 0) return null;
    value += text.slice(index, close);
    if (text[close + 1] !== '"') return { value, end: close + 1 };
    value += '"';
    index = close + 2;
  }
}

function countLineBreaks(text: string, from: number, to: number): number {
  let count = 0;
  for (let index = from; index < to; index++) {
    if (text[index] === '\n' || (text[index] === '\r' && text[index + 1] !== '\n')) count += 1;
  }
  return count;
}

// Some spreadsheets end every row with a separator.
function withoutTrailingEmpties(cells: string[]): string[] {
  let end = cells.length;
  while (end > 0 && cells[end - 1] === '') end -= 1;
  return cells.slice(0, end);
}

// A header names at least two columns, each once, none empty and none a bare number (a first row
// of numbers is a roster without its header).
function isHeader(columns: string[]): boolean {
  if (columns.length < 2) return false;
  if (new Set(columns).size !== columns.length) return false;
  return columns.every((column) => column !== '' && !/^[0-9]+$/.test(column));
}
