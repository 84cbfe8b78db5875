// WebKit's canvas encoder writes an sRGB ICC profile into every JPEG, and its decoder then builds
// a colour transform for each picture it draws: about 4 ms for a thumbnail that decodes in 0.4 ms
// without one, which is most of the time a page of the overview takes to appear. A picture with no
// profile is taken as sRGB, so dropping it changes no colour. It can go once WebKit caches the
// transform or its encoder stops tagging plain sRGB.

const marker = 0xff;
const startOfImage = 0xd8;
const startOfScan = 0xda;
const app2 = 0xe2;
const iccSignature = 'ICC_PROFILE\0';

function isColourProfile(bytes: Uint8Array, segment: number, length: number): boolean {
  if (bytes[segment + 1] !== app2 || length < 2 + iccSignature.length) return false;
  for (let at = 0; at < iccSignature.length; at++) {
    if (bytes[segment + 4 + at] !== iccSignature.charCodeAt(at)) return false;
  }
  return true;
}

/**
 * The JPEG without its ICC profile segments, every other byte as it was; the same bytes when it
 * holds none or its header cannot be walked to the image data.
 */
export function withoutColourProfile(bytes: Uint8Array<ArrayBuffer>): Uint8Array<ArrayBuffer> {
  if (bytes.length < 4 || bytes[0] !== marker || bytes[1] !== startOfImage) return bytes;
  const kept: Uint8Array<ArrayBuffer>[] = [bytes.subarray(0, 2)];
  let dropped = false;
  let at = 2;
  for (;;) {
    if (at + 4 > bytes.length || bytes[at] !== marker) return bytes;
    // A marker may be preceded by fill bytes.
    if (bytes[at + 1] === marker) {
      at++;
      continue;
    }
    if (bytes[at + 1] === startOfScan) break;
    const length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.length) return bytes;
    if (isColourProfile(bytes, at, length)) dropped = true;
    else kept.push(bytes.subarray(at, at + 2 + length));
    at += 2 + length;
  }
  if (!dropped) return bytes;
  kept.push(bytes.subarray(at));
  const out = new Uint8Array(kept.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of kept) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}
