// What a file's first and last bytes tell about the picture in it, before the engine decodes it:
// whether it is a JPEG or a PNG at all, and whether it was cut short. Engines show a truncated
// JPEG as a partial decode (black below the cut), which must never be saved as a photo.

export type PictureFormat = 'jpeg' | 'png';

const pngSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** The format the content starts with, whatever the file is called. */
export function pictureFormat(bytes: Uint8Array): PictureFormat | null {
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpeg';
  if (bytes.length >= 8 && pngSignature.every((byte, at) => bytes[at] === byte)) return 'png';
  return null;
}

/** Whether a JPEG or PNG runs to its end marker; other content is not judged here. */
export function isWholePicture(bytes: Uint8Array): boolean {
  const format = pictureFormat(bytes);
  if (format === 'jpeg') return jpegHasEnd(bytes);
  if (format === 'png') return pngHasEnd(bytes);
  return true;
}

/**
 * Walks the marker segments (so an embedded thumbnail's end marker is stepped over) into the scan
 * data, where 0xFF is always followed by 0x00 or a restart marker unless a real marker begins;
 * a progressive file has several scans with segments between them.
 */
function jpegHasEnd(bytes: Uint8Array): boolean {
  let at = 2;
  while (at + 1 < bytes.length) {
    if (bytes[at] !== 0xff) return false;
    const marker = bytes[at + 1];
    if (marker === 0xff) {
      at += 1; // fill byte
      continue;
    }
    if (marker === 0xd9) return true;
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2; // markers without a length
      continue;
    }
    if (at + 3 >= bytes.length) return false;
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    at += 2 + length;
    if (marker !== 0xda) continue;
    at = endOfScan(bytes, at);
  }
  return false;
}

/** The position of the first marker after a scan's entropy-coded data, or the length when none follows. */
function endOfScan(bytes: Uint8Array, from: number): number {
  let at = from;
  for (;;) {
    at = bytes.indexOf(0xff, at);
    if (at < 0 || at + 1 >= bytes.length) return bytes.length;
    const next = bytes[at + 1];
    if (next === 0x00 || (next >= 0xd0 && next <= 0xd7)) at += 2;
    else if (next === 0xff) at += 1;
    else return at;
  }
}

/** Steps from chunk to chunk by their lengths until the IEND chunk. */
function pngHasEnd(bytes: Uint8Array): boolean {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 8;
  while (at + 8 <= bytes.length) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
    const end = at + 12 + length;
    if (end > bytes.length) return false;
    if (type === 'IEND') return true;
    at = end;
  }
  return false;
}
