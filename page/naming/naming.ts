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

/** Why Save is off for a name that is not empty yet not valid. */
export const invalidNameHint = 'A name can\'t contain / \\ : * ? " < > | or end with a dot';

/** The name without white space at either end. */
export function trimName(name: string): string {
  return name.replace(leadingOrTrailingSpace, '');
}

/** The name proposed for a source file: its base name, or one word of it, by the rule. */
export function proposeName(fileName: string, rule: RenameRule | string): string {
  const base = fileName.replace(controlCharacters, ' ').replace(/\.[^.]+$/, '');
  if (rule === 'whole-name') return base;
  const trimmed = trimName(base);
  if (trimmed === '') return '';
  const words = trimmed.split(spaceRun);
  return rule === 'first-word' ? words[0] : words[words.length - 1];
}

/**
 * Whether a typed name can be saved: something left after trimming, no forbidden or control
 * character, no final ".".
 */
export function isValidName(name: string): boolean {
  const trimmed = trimName(name);
  return trimmed !== '' && !forbiddenCharacter.test(trimmed) && !controlCharacter.test(trimmed) && !trimmed.endsWith('.');
}

export const emptyNameHint = 'Type a name to save this photo';

/** Why the name cannot be saved, for the line under the name field; null when it can. */
export function nameHint(name: string): string | null {
  if (trimName(name) === '') return emptyNameHint;
  return isValidName(name) ? null : invalidNameHint;
}

/** The output file for a trimmed name in the destination folder. */
export function outputPath(folder: string, name: string): Promise<string> {
  return joinPath(folder, `${name}.jpg`);
}

/** The first "name (n).jpg" from n = 2 on that does not exist yet; the plain name is not tried. */
export async function keepBothPath(folder: string, name: string): Promise<string> {
  for (let n = 2; ; n++) {
    const candidate = await joinPath(folder, `${name} (${n}).jpg`);
    if (!(await fileExists(candidate))) return candidate;
  }
}

/** The file name at the end of a path, after its last backslash or slash. */
export function lastPathComponent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
