// Output names: the proposal made from a source file name, the test that gates saving, and the
// paths in the destination folder. Every output ends in ".jpg", whatever the source format.

import { fileExists, joinPath } from '../host/hostBridge';

export type RenameRule = 'last-word' | 'first-word' | 'whole-name';

// Written out rather than `\s` or `trim()`, whose sets follow the engine's Unicode version;
// a name must trim and split the same way on every engine.
const whiteSpace =
  '\\t\\n\\u000B\\f\\r \\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF';
const leadingOrTrailingSpace = new RegExp(`^[${whiteSpace}]+|[${whiteSpace}]+$`, 'g');
const spaceRun = new RegExp(`[${whiteSpace}]+`);
const forbiddenCharacter = /[\\/:*?"<>|]/;
// C0, DEL and C1: a file name may hold them on some systems, an output name never should.
const controlCharacter = /[\u0000-\u001F\u007F-\u009F]/;
const controlCharacters = new RegExp(controlCharacter.source, 'g');
// Bidirectional controls reorder what is shown around them, so "1234\u202Egpj.exe" reads as an
// innocent picture; they have no place in a file name.
const bidiControl = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/;
const bidiControls = new RegExp(bidiControl.source, 'g');
const unfitCharacter = new RegExp(`${forbiddenCharacter.source}|${controlCharacter.source}|${bidiControl.source}`);
// The white space and dots in front of a name's first dot: a name that starts with a dot is hidden.
const leadingDots = new RegExp(`^[${whiteSpace}.]*\\.`);

/** The characters a name can't hold, as the hint under the name field names them. */
const characterNames: Readonly<Record<string, string>> = {
  '\t': 'a tab',
  '\n': 'a line feed',
  '\r': 'a carriage return',
  '"': "'\"'",
  '\u061C': 'an Arabic letter mark (U+061C)',
  '\u200E': 'a left-to-right mark (U+200E)',
  '\u200F': 'a right-to-left mark (U+200F)',
  '\u202A': 'a left-to-right embedding (U+202A)',
  '\u202B': 'a right-to-left embedding (U+202B)',
  '\u202C': 'a pop directional formatting (U+202C)',
  '\u202D': 'a left-to-right override (U+202D)',
  '\u202E': 'a right-to-left override (U+202E)',
  '\u2066': 'a left-to-right isolate (U+2066)',
  '\u2067': 'a right-to-left isolate (U+2067)',
  '\u2068': 'a first strong isolate (U+2068)',
  '\u2069': 'a pop directional isolate (U+2069)',
};

const codePoint = (ch: string) => `U+${ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}`;

/** A character a name can't hold, as the hint says it: "/" in quotes, a control by its name or code. */
function characterName(ch: string): string {
  return characterNames[ch] ?? (controlCharacter.test(ch) ? `a control character (${codePoint(ch)})` : `"${ch}"`);
}

/** The name without white space at either end. */
export function trimName(name: string): string {
  return name.replace(leadingOrTrailingSpace, '');
}

/** The name a file is written under: trimmed, and in NFC, so two spellings of one name are one file. */
export function outputName(name: string): string {
  return trimName(name).normalize('NFC');
}

/** A proposed name, whether dots it started with were left out, and what the field says of it. */
export interface Proposal {
  name: string;
  droppedDots: boolean;
  /** Said under the name field while it holds the proposal: what was changed to make it a file name, or why to check it. */
  note: string | null;
}

// Characters a file name cannot hold that ordinary data does: separators become a hyphen, the
// rest go, so a roster's "O'Neill, \"Pat\"" or "A/B" can still be saved.
const separatorCharacters = /[\\/:|]/g;
const droppedCharacters = /["*?<>]/g;
const trailingDotsAndSpaces = new RegExp(`[${whiteSpace}.]+$`);

/** Says under the name field that the proposal lost its first dots. */
export const droppedDotsNote = 'The dot at the start of the name was left out: the file would be hidden';

const distinct = (text: string, pattern: RegExp) => [...new Set(text.match(pattern) ?? [])];

/**
 * Text from a file name or a roster made fit to propose: a control character becomes a space, as
 * it most often parts words; a bidirectional control goes; "/", "\\", ":" and "|" become "-";
 * quotation marks and "*", "?", "<", ">" go; the dots it starts with go, since such a file would
 * be hidden, and so do dots and spaces at its end. The note says what was changed.
 */
export function fitProposal(text: string): Proposal {
  const visible = text.replace(controlCharacters, ' ').replace(bidiControls, '');
  const separators = distinct(visible, separatorCharacters);
  const dropped = distinct(visible, droppedCharacters);
  const fitted = visible.replace(separatorCharacters, '-').replace(droppedCharacters, '');
  const withoutLeading = fitted.replace(leadingDots, '');
  const droppedDots = withoutLeading !== fitted;
  // Spaces at the end alone are left for the save to trim, as for any typed name.
  const endsInDot = trimName(withoutLeading).endsWith('.');
  const name = endsInDot ? withoutLeading.replace(trailingDotsAndSpaces, '') : withoutLeading;
  const changes: string[] = [];
  if (dropped.includes('"')) changes.push('quotation marks were left out');
  const others = dropped.filter((ch) => ch !== '"');
  if (others.length > 0) changes.push(`${others.map((ch) => `"${ch}"`).join(', ')} left out`);
  for (const ch of separators) changes.push(`"${ch}" became "-"`);
  if (endsInDot) changes.push('the dot at the end was left out');
  const said = changes.length > 0 ? `Changed to make a file name: ${changes.join('; ')}` : null;
  const note = droppedDots ? (said ? `${said}; ${droppedDotsNote.charAt(0).toLowerCase()}${droppedDotsNote.slice(1)}` : droppedDotsNote) : said;
  return { name, droppedDots, note };
}

// A copy number a file manager or a download adds, "(2)": not a word of the person's name.
const copyNumber = /^\(\d+\)$/;
// What cameras and phones name their files: IMG_1234, DSC01234, PXL_20250915_081233, 20250915_081233.
const cameraName = /^(?:(?:IMG|DSC[FN]?|DCIM|PXL|MVIMG|VID|PIC|PHOTO|P)[_-]?\d{3,}(?:[_-]\d+)*|\d{8}[_-]\d{6}(?:[_-]\d+)*)$/i;

/** The proposal for a source file: its base name, or one word of it, by the rule. */
export function proposalFor(fileName: string, rule: RenameRule | string): Proposal {
  const base = fileName.replace(controlCharacters, ' ').replace(bidiControls, '').replace(/\.[^.]+$/, '');
  if (rule === 'whole-name') return checked(fitProposal(base));
  const trimmed = trimName(base);
  if (trimmed === '') return { name: '', droppedDots: false, note: null };
  const words = trimmed.split(spaceRun);
  // "Van der Berg - 1065 (2)" is 1065's second copy: the copy number is not the last word.
  while (rule !== 'first-word' && words.length > 1 && copyNumber.test(words[words.length - 1])) words.pop();
  return checked(fitProposal(rule === 'first-word' ? words[0] : words[words.length - 1]));
}

/** A proposal that is not a person's name or number, such as a camera's file name, asks to be checked. */
function checked(proposal: Proposal): Proposal {
  const name = trimName(proposal.name);
  if (copyNumber.test(name)) return { ...proposal, note: `Check the name: ${name} is a copy number, not a name` };
  if (cameraName.test(name)) return { ...proposal, note: "Check the name: it looks like a camera's file name" };
  return proposal;
}

/** The name proposed for a source file: its base name, or one word of it, by the rule. */
export function proposeName(fileName: string, rule: RenameRule | string): string {
  return proposalFor(fileName, rule).name;
}

/**
 * Whether a typed name can be saved: something left after trimming, no forbidden, control or
 * bidirectional control character, no "." at either end.
 */
export function isValidName(name: string): boolean {
  return trimName(name) !== '' && nameHint(name) === null;
}

export const emptyNameHint = 'Type a name to save this photo';

/** Why the name cannot be saved, for the line under the name field; null when it can. */
export function nameHint(name: string): string | null {
  const trimmed = trimName(name);
  if (trimmed === '') return emptyNameHint;
  const unfit = unfitCharacter.exec(trimmed);
  if (unfit) return `A name can't contain ${characterName(unfit[0])}`;
  if (trimmed.startsWith('.')) return "A name can't start with a dot: the file would be hidden";
  if (trimmed.endsWith('.')) return "A name can't end with a dot";
  return null;
}

/** The output file for a trimmed name in the destination folder. */
export function outputPath(folder: string, name: string): Promise<string> {
  return joinPath(folder, `${name}.jpg`);
}

/**
 * The first "name (n).jpg" from n = 2 on that does not exist yet, nor do the files `besides` names
 * beside it (a print sheet); the plain name is not tried.
 */
export async function keepBothPath(folder: string, name: string, besides: (path: string) => string[] = () => []): Promise<string> {
  for (let n = 2; ; n++) {
    const candidate = await joinPath(folder, `${name} (${n}).jpg`);
    if (await allFree([candidate, ...besides(candidate)])) return candidate;
  }
}

async function allFree(paths: readonly string[]): Promise<boolean> {
  for (const path of paths) {
    if (await fileExists(path)) return false;
  }
  return true;
}

/** The file name at the end of a path, after its last backslash or slash. */
export function lastPathComponent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
