import { describe, expect, it } from 'vitest';
import { isWholePicture, pictureFormat } from './pictureBytes';

const bytes = (...parts: number[][]) => new Uint8Array(parts.flat());
const segment = (marker: number, payload: number[]) => [0xff, marker, (payload.length + 2) >> 8, (payload.length + 2) & 0xff, ...payload];
const soi = [0xff, 0xd8];
const eoi = [0xff, 0xd9];
// An EXIF block whose thumbnail ends with its own end marker, which must not count for the photo.
const exifWithThumbnail = segment(0xe1, [0x45, 0x78, 0x69, 0x66, 0, 0, 0xff, 0xd8, 0xff, 0xd9]);
// Scan data with a stuffed 0xFF and a restart marker, neither of which ends the scan.
const scan = [...segment(0xda, [1, 1, 0, 0, 63, 0]), 0x12, 0xff, 0x00, 0x34, 0xff, 0xd3, 0x56];

const png = (...chunks: [string, number][]) =>
  bytes(
    [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
    ...chunks.map(([type, length]) => [0, 0, 0, length, ...[...type].map((c) => c.charCodeAt(0)), ...new Array(length + 4).fill(7)]),
  );

describe('pictureFormat', () => {
  it.each([
    ['a JPEG', bytes(soi, [0xff, 0xe0]), 'jpeg'],
    ['a PNG', png(['IHDR', 13]), 'png'],
    ['text', new TextEncoder().encode('GIF89a'), null],
    ['an empty file', new Uint8Array(), null],
  ])('tells %s', (_case, content, format) => {
    expect(pictureFormat(content)).toBe(format);
  });
});

describe('isWholePicture', () => {
  it.each([
    ['a JPEG that ends after its scan', bytes(soi, exifWithThumbnail, scan, eoi), true],
    ['a JPEG with data after its end', bytes(soi, scan, eoi, [0, 0, 0]), true],
    ['a progressive JPEG with tables between its scans', bytes(soi, scan, segment(0xc4, [0, 1, 2]), scan, eoi), true],
    ['a JPEG cut inside its scan, with a thumbnail end marker before', bytes(soi, exifWithThumbnail, scan), false],
    ['a JPEG cut inside a segment', bytes(soi, exifWithThumbnail.slice(0, 8)), false],
    ['a JPEG cut between two scans', bytes(soi, scan, segment(0xc4, [0, 1, 2])), false],
    ['a PNG with its end chunk', png(['IHDR', 13], ['IDAT', 40], ['IEND', 0]), true],
    ['a PNG cut inside its data', png(['IHDR', 13], ['IDAT', 40]).slice(0, 60), false],
    ['a PNG without its end chunk', png(['IHDR', 13], ['IDAT', 40]), false],
    ['content of another kind', new TextEncoder().encode('hello'), true],
  ])('%s: %s', (_case, content, whole) => {
    expect(isWholePicture(content)).toBe(whole);
  });
});
