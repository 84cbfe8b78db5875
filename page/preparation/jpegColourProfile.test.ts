import { describe, expect, it } from 'vitest';
import { withoutColourProfile } from './jpegColourProfile';

const text = (value: string) => [...value].map((char) => char.charCodeAt(0));
/** A marker segment: FF, the marker, the length (which counts itself) and the payload. */
const segment = (marker: number, payload: number[]) => [0xff, marker, (payload.length + 2) >> 8, (payload.length + 2) & 0xff, ...payload];
const start = [0xff, 0xd8];
const jfif = segment(0xe0, [...text('JFIF\0'), 1, 1, 0, 0, 1, 0, 1, 0, 0]);
const profile = (chunk: number) => segment(0xe2, [...text('ICC_PROFILE\0'), chunk, 2, ...Array.from({ length: 40 }, (_, at) => at)]);
const pictureFormat = segment(0xe2, [...text('MPF\0'), 1, 2, 3]);
const quantisation = segment(0xdb, [0, ...Array.from({ length: 64 }, () => 3)]);
// The image data, whose bytes hold an FF D8-like pair and an APP2-like run that must stay.
const scan = [...segment(0xda, [1, 1, 0, 0, 0x3f, 0]), 0x12, 0xff, 0x00, 0xff, 0xe2, 0x00, 0x10, ...text('ICC_PROFILE\0'), 0xff, 0xd9];
const jpeg = (...parts: number[][]) => Uint8Array.from(parts.flat());

describe("a JPEG's colour profile", () => {
  it.each([
    ['the one segment of the encoder', [start, jfif, profile(1), quantisation, scan], [start, jfif, quantisation, scan]],
    ['a profile in two segments', [start, jfif, profile(1), profile(2), quantisation, scan], [start, jfif, quantisation, scan]],
    ['a profile behind fill bytes, which go with it', [start, jfif, [0xff, 0xff], profile(1), quantisation, scan], [start, jfif, quantisation, scan]],
    ['a profile beside another APP2 segment, which stays', [start, pictureFormat, profile(1), scan], [start, pictureFormat, scan]],
  ])('is dropped: %s', (_, given, expected) => {
    expect([...withoutColourProfile(jpeg(...given))]).toEqual([...jpeg(...expected)]);
  });

  it.each([
    ['a JPEG with no profile', jpeg(start, jfif, pictureFormat, quantisation, scan)],
    ['a header cut short inside a segment', jpeg(start, jfif, profile(1)).subarray(0, 30)],
    ['a header cut short before the image data', jpeg(start, jfif, profile(1))],
    ['a segment whose length runs past the end', jpeg(start, [0xff, 0xe2, 0x7f, 0xff], text('ICC_PROFILE\0'))],
    ['bytes that are no marker where one should be', jpeg(start, jfif, [0x00, 0x01], profile(1), scan)],
    ['a PNG', Uint8Array.from([0x89, ...text('PNG\r\n'), 0x1a, 0x0a])],
    ['nothing', new Uint8Array()],
  ])('leaves the bytes as they are: %s', (_, bytes) => {
    expect(withoutColourProfile(bytes)).toBe(bytes);
  });
});
