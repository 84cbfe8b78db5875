import { describe, expect, it } from 'vitest';
import { droppedFolder, folderFailure, pathOfFileUri } from './folderDrop';

describe('reading a dropped folder', () => {
  it.each([
    ['a plain folder', 'file:///home/ana/photos', '/home/ana/photos'],
    ['spaces and accents, percent-encoded', 'file:///home/ana/Class%20photos/Zo%C3%A9', '/home/ana/Class photos/Zoé'],
    ['a trailing slash', 'file:///home/ana/photos/', '/home/ana/photos'],
    ['the local host named', 'file://localhost/srv/photos', '/srv/photos'],
    ['the root', 'file:///', '/'],
    ['a URI of another scheme', 'https://example.org/photos', null],
    ['a remote host', 'file://server/share', null],
    ['bytes that are not UTF-8', 'file:///home/%FF', null],
    ['a NUL byte', 'file:///home/a%00b', null],
  ])('%s', (_case, uri, path) => {
    expect(pathOfFileUri(uri)).toBe(path);
  });

  it.each([
    ['one folder, with the list ending in CRLF', 'file:///home/ana/photos\r\n', 1, { kind: 'folder', path: '/home/ana/photos' }],
    ['comment lines aside', '# from Files\r\nfile:///home/ana/photos', 1, { kind: 'folder', path: '/home/ana/photos' }],
    ['two URIs', 'file:///a\r\nfile:///b', 2, { kind: 'refused' }],
    ['one URI but two items', 'file:///a', 2, { kind: 'refused' }],
    ['no URI list (dragged text)', null, 1, { kind: 'refused' }],
    ['an empty list', '', 0, { kind: 'refused' }],
  ])('%s', (_case, list, items, verdict) => {
    expect(droppedFolder(list, items)).toEqual(verdict);
  });
});

describe('saying why a folder could not be opened', () => {
  it.each([
    ['a folder that is gone', 'ENOENT', 'The folder /home/ana/2024 is no longer there.'],
    ['a file, not a folder', 'ENOTDIR', 'Drop one folder of photos'],
    ['any other failure, in plain words', 'EACCES', 'Could not read /home/ana/2024: access is denied'],
  ])('%s', (_case, code, text) => {
    expect(folderFailure('/home/ana/2024', Object.assign(new Error('x'), { code }))).toBe(text);
  });
});
