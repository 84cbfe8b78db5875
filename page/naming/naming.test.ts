import { describe, expect, it, vi, beforeEach } from 'vitest';

vi.mock('../host/hostBridge', () => ({
  joinPath: vi.fn(async (...parts: string[]) => parts.join('/')),
  fileExists: vi.fn(),
}));

import { fileExists } from '../host/hostBridge';
import { isValidName, keepBothPath, lastPathComponent, nameHint, outputName, outputPath, proposalFor, proposeName } from './naming';

const whiteSpace = [
  '\t', '\n', '\u000B', '\f', '\r', ' ', '\u00A0', '\u1680',
  '\u2000', '\u2001', '\u2002', '\u2003', '\u2004', '\u2005', '\u2006', '\u2007', '\u2008', '\u2009', '\u200A',
  '\u2028', '\u2029', '\u202F', '\u205F', '\u3000', '\uFEFF',
];
const notWhiteSpace = ['\u180E', '\u200B', '_'];
const controls = ['\u0001', '\t', '\n', '\u001F', '\u007F', '\u0085', '\u009F'];
const forbidden = ['\\', '/', ':', '*', '?', '"', '<', '>', '|'];
// Each bidirectional control, with the words the hint names it by.
const bidiControls = [
  ['\u061C', 'an Arabic letter mark (U+061C)'],
  ['\u200E', 'a left-to-right mark (U+200E)'],
  ['\u200F', 'a right-to-left mark (U+200F)'],
  ['\u202A', 'a left-to-right embedding (U+202A)'],
  ['\u202B', 'a right-to-left embedding (U+202B)'],
  ['\u202C', 'a pop directional formatting (U+202C)'],
  ['\u202D', 'a left-to-right override (U+202D)'],
  ['\u202E', 'a right-to-left override (U+202E)'],
  ['\u2066', 'a left-to-right isolate (U+2066)'],
  ['\u2067', 'a right-to-left isolate (U+2067)'],
  ['\u2068', 'a first strong isolate (U+2068)'],
  ['\u2069', 'a pop directional isolate (U+2069)'],
];
const code = (ch: string) => `U+${ch.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}`;

describe('proposeName', () => {
  it.each([
    ['A B 123.jpg', 'last-word', '123'],
    ['A B 123.jpg', 'first-word', 'A'],
    ['A B 123.jpg', 'whole-name', 'A B 123'],
    ['A B 123.jpeg', 'last-word', '123'],
    ['A  B \t\t123.jpeg', 'last-word', '123'],
    ['MARIO ROSSI 12345678.JPG', 'last-word', '12345678'],
    ['12345678 MARIO ROSSI.png', 'first-word', '12345678'],
    ['scan.front.png', 'last-word', 'scan.front'],
    ['scan.front.png', 'first-word', 'scan.front'],
    ['scan.front.png', 'whole-name', 'scan.front'],
    ['  padded  .jpg', 'whole-name', '  padded  '],
    ['  padded  .jpg', 'last-word', 'padded'],
    ['ends in dot.', 'whole-name', 'ends in dot'],
    ['Van der Berg - 1065 (2).jpeg', 'last-word', '1065'],
    ['Van der Berg - 1065 (2) (3).jpeg', 'last-word', '1065'],
    ['(2).jpg', 'last-word', '(2)'],
    ['Ann Lee (2).jpg', 'first-word', 'Ann'],
    ['a/b:c|d.jpg', 'whole-name', 'a-b-c-d'],
    ['what? *now* <x>.jpg', 'whole-name', 'what now x'],
    ['noextension', 'last-word', 'noextension'],
    ['   .jpg', 'last-word', ''],
    ['.jpg', 'whole-name', ''],
    ['A B 123.jpg', 'no-such-rule', '123'],
    ['.hidden.jpg', 'whole-name', 'hidden'],
    ['..hidden.jpg', 'last-word', 'hidden'],
    [' . .x y.jpg', 'whole-name', 'x y'],
    ['A .b.jpg', 'last-word', 'b'],
    ['.a b.jpg', 'first-word', 'a'],
    ['a.b c.jpg', 'first-word', 'a.b'],
  ])('%j under %s proposes %j', (fileName, rule, expected) => {
    expect(proposeName(fileName, rule)).toBe(expected);
  });

  it.each([
    ['.hidden.jpg', 'whole-name', true],
    ['A B .7.jpg', 'last-word', true],
    ['A B .7.jpg', 'first-word', false],
    ['a.b.jpg', 'whole-name', false],
  ])('says whether the proposal for %j under %s lost the dots it started with: %s', (fileName, rule, dropped) => {
    expect(proposalFor(fileName, rule).droppedDots).toBe(dropped);
  });

  it.each([
    ['Nguyen, Bao; Jr..jpg', 'whole-name', 'Changed to make a file name: the dot at the end was left out'],
    ['O\'Neill, "Pat".jpg', 'whole-name', 'Changed to make a file name: quotation marks were left out'],
    ['A/B 7.jpg', 'first-word', 'Changed to make a file name: "/" became "-"'],
    ['x*?.jpg', 'whole-name', 'Changed to make a file name: "*", "?" left out'],
    ['."a".jpg', 'whole-name', 'Changed to make a file name: quotation marks were left out; the dot at the start of the name was left out: the file would be hidden'],
    ['IMG_20250915_081233.jpg', 'last-word', "Check the name: it looks like a camera's file name"],
    ['PXL_20250915_081233123.jpg', 'whole-name', "Check the name: it looks like a camera's file name"],
    ['DSC01234.JPG', 'last-word', "Check the name: it looks like a camera's file name"],
    ['(2).jpg', 'last-word', 'Check the name: (2) is a copy number, not a name'],
    ['Ann Lee 1042.jpg', 'last-word', null],
    ['IMGur 2.jpg', 'whole-name', null],
  ])('says of the proposal for %j under %s: %j', (fileName, rule, note) => {
    expect(proposalFor(fileName, rule).note).toBe(note);
  });

  it.each(bidiControls)('leaves %j out of a proposal', (ch) => {
    expect(proposeName(`Nadia ${ch}1234${ch}gpj.exe.jpg`, 'whole-name')).toBe('Nadia 1234gpj.exe');
    expect(proposeName(`x ${ch}7.jpg`, 'last-word')).toBe('7');
  });

  it.each(whiteSpace.map((ch) => [code(ch), ch]))('splits words and trims at %s', (_, ch) => {
    expect(proposeName(`${ch}first${ch}${ch}last${ch}.jpg`, 'first-word')).toBe('first');
    expect(proposeName(`${ch}first${ch}${ch}last${ch}.jpg`, 'last-word')).toBe('last');
  });

  it.each(notWhiteSpace.map((ch) => [code(ch), ch]))('keeps %s inside a word', (_, ch) => {
    expect(proposeName(`x a${ch}b.jpg`, 'last-word')).toBe(`a${ch}b`);
  });

  it.each(controls.map((ch) => [code(ch), ch]))('turns the control character %s into a space', (_, ch) => {
    expect(proposeName(`A${ch}B 7.jpg`, 'whole-name')).toBe('A B 7');
    expect(proposeName(`x a${ch}b.jpg`, 'last-word')).toBe('b');
  });
});

describe('isValidName', () => {
  it.each([
    ['123', true],
    ['a.b', true],
    ['  spaced  ', true],
    ['', false],
    ['   ', false],
    ['name.', false],
    ['name. ', false],
    ['.', false],
    ['..a', false],
    ['.hidden', false],
    ['  .hidden ', false],
    ['a..b', true],
  ])('%j is valid: %s', (name, valid) => {
    expect(isValidName(name)).toBe(valid);
  });

  it.each(forbidden)('refuses a name holding %s', (ch) => {
    expect(isValidName(`a${ch}b`)).toBe(false);
  });

  it.each(whiteSpace.map((ch) => [code(ch), ch]))('treats %s alone as empty', (_, ch) => {
    expect(isValidName(`${ch}${ch}`)).toBe(false);
    expect(isValidName(`${ch}a${ch}`)).toBe(true);
  });

  it.each(notWhiteSpace.map((ch) => [code(ch), ch]))('counts %s as a character', (_, ch) => {
    expect(isValidName(ch)).toBe(true);
  });

  it.each(controls.map((ch) => [code(ch), ch]))('refuses the control character %s inside a name', (_, ch) => {
    expect(isValidName(`a${ch}b`)).toBe(false);
  });

  it.each(bidiControls)('refuses the bidirectional control %j inside a name', (ch) => {
    expect(isValidName(`a${ch}b`)).toBe(false);
    expect(isValidName(`${ch}ab`)).toBe(false);
  });
});

describe('nameHint', () => {
  it.each([
    ['123', null],
    ['  ', 'Type a name to save this photo'],
    ['a/b', 'A name can\'t contain "/"'],
    ['a\\b', 'A name can\'t contain "\\"'],
    ['a"b', 'A name can\'t contain \'"\''],
    ['a:b/c', 'A name can\'t contain ":"'],
    ['Line\nFeed', "A name can't contain a line feed"],
    ['a\tb', "A name can't contain a tab"],
    ['a\rb', "A name can't contain a carriage return"],
    ['a\u0001b', "A name can't contain a control character (U+0001)"],
    ['a\u009Fb', "A name can't contain a control character (U+009F)"],
    ['ends.', "A name can't end with a dot"],
    ['.hidden', "A name can't start with a dot: the file would be hidden"],
    ['.', "A name can't start with a dot: the file would be hidden"],
  ])('says why %j cannot be saved', (name, hint) => {
    expect(nameHint(name)).toBe(hint);
  });

  it.each(bidiControls)('names %j when it is in a name', (ch, words) => {
    expect(nameHint(`1234${ch}gpj.exe`)).toBe(`A name can't contain ${words}`);
  });

  it('gives no hint for a valid name, whatever its form', () => {
    expect(nameHint('Zoe\u0301')).toBeNull();
    expect(nameHint('\u0627\u0644\u0639\u0631\u0628\u064A\u0629')).toBeNull();
  });
});

describe('outputName', () => {
  it.each([
    ['  123 ', '123'],
    ['Zoe\u0301 Brun', 'Zo\u00E9 Brun'],
    ['Zo\u00E9', 'Zo\u00E9'],
    ['\uAC00', '\uAC00'],
    ['\u1100\u1161', '\uAC00'],
  ])('writes %j as %j', (typed, written) => {
    expect(outputName(typed)).toBe(written);
  });
});

describe('output paths', () => {
  beforeEach(() => vi.mocked(fileExists).mockReset());

  it('adds .jpg to the name in the destination folder', async () => {
    expect(await outputPath('/out', 'a.b')).toBe('/out/a.b.jpg');
  });

  it.each([
    [[], '/out/A (2).jpg'],
    [['/out/A (2).jpg'], '/out/A (3).jpg'],
    [['/out/A (2).jpg', '/out/A (3).jpg', '/out/A (4).jpg'], '/out/A (5).jpg'],
  ])('with %j taken, keep both gives %s', async (taken, expected) => {
    vi.mocked(fileExists).mockImplementation(async (p) => taken.includes(p));
    expect(await keepBothPath('/out', 'A')).toBe(expected);
    expect(vi.mocked(fileExists)).not.toHaveBeenCalledWith('/out/A.jpg');
  });

  it('numbers a name that already ends in a number again', async () => {
    vi.mocked(fileExists).mockResolvedValue(false);
    expect(await keepBothPath('/out', 'A (2)')).toBe('/out/A (2) (2).jpg');
  });

  it.each([
    ['C:\\Photos\\Out\\123.jpg', '123.jpg'],
    ['/home/me/out/123 (2).jpg', '123 (2).jpg'],
    ['mixed/dir\\a.jpg', 'a.jpg'],
    ['bare.jpg', 'bare.jpg'],
  ])('the file name of %s is %s', (path, expected) => {
    expect(lastPathComponent(path)).toBe(expected);
  });
});
