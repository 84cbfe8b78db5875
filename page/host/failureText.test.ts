import { describe, expect, it } from 'vitest';
import { HostError } from './hostBridge';
import { photoFailureMessage, plainReason, saveFailureMessage } from './failureText';

describe('plainReason', () => {
  it.each([
    ['a code sent by the host, whatever the text', new HostError('readFile', 'Datei oder Verzeichnis nicht gefunden', 'ENOENT'), 'it does not exist'],
    ['the iostream text of a folder read as a file', new Error('basic_filebuf::underflow error reading the file: Is a directory'), 'it is a folder'],
    ['a filesystem error with its path', new Error('filesystem error: directory iterator cannot open directory: Permission denied [/root/x]'), 'access is denied'],
    ['an unknown system text, without its prefix and path', new Error('cannot open /a: b.jpg: Stale file handle [/a: b.jpg]'), 'Stale file handle'],
    ['a plain text', 'refused by test host', 'refused by test host'],
    ['a size refused, in the host\'s words with their figures', new HostError('readFile', 'it is 9.5 MB; the largest accepted is 8 MB', 'FILE_TOO_LARGE'), 'it is 9.5 MB; the largest accepted is 8 MB'],
    ['a named pipe', new HostError('readFile', 'anything', 'NOT_A_FILE'), 'it is not a regular file'],
  ])('gives %s', (_case, error, expected) => {
    expect(plainReason(error)).toBe(expected);
  });
});

describe('failure lines', () => {
  it.each([
    [new HostError('previewPhoto', 'the file is empty', 'PICTURE_EMPTY'), 'Could not open this photo: the file is empty'],
    [new HostError('previewPhoto', 'not a JPEG or PNG picture', 'NOT_A_PICTURE'), 'Could not open this photo: not a JPEG or PNG picture'],
    [new HostError('previewPhoto', 'the picture is damaged: VipsJpeg: Premature end of input file', 'PICTURE_DAMAGED'), 'Could not open this photo: the picture is damaged'],
    [new HostError('previewPhoto', 'cannot open /in/a.jpg: No such file or directory', 'ENOENT'), 'Could not open this photo: the file is gone'],
    [new Error('analysis failed: out of memory'), 'Could not open this photo: out of memory'],
    [new HostError('previewPhoto', 'it is 900 megapixels; the largest accepted is 250', 'PICTURE_TOO_LARGE'), 'Could not open this photo: it is 900 megapixels; the largest accepted is 250'],
    [
      new HostError('previewPhoto', 'it is 20000 × 2 pixels; a photo must be at least 16 pixels on each side', 'PICTURE_TOO_SMALL'),
      'Could not open this photo: it is 20000 × 2 pixels; a photo must be at least 16 pixels on each side',
    ],
    [new HostError('previewPhoto', 'it is not a regular file', 'NOT_A_FILE'), 'Could not open this photo: it is not a regular file'],
  ])('tells why a photo could not be opened: %s', (error, expected) => {
    expect(photoFailureMessage(error)).toBe(expected);
  });

  it.each([
    ['ENOSPC', 'Could not save A.jpg: the disk is full'],
    ['ENOENT', 'Could not save A.jpg: the destination folder does not exist'],
    ['EROFS', 'Could not save A.jpg: the disk is read-only'],
  ])('tells why a save failed with %s', (code, expected) => {
    expect(saveFailureMessage('A.jpg', new HostError('writeFile', 'cannot write', code))).toBe(expected);
  });
});
