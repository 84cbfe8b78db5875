// The print resolution of an output JPEG: a JFIF header with its density in dots per inch, so a
// print shop or a form that reads it prints the photo at its document's size.

/** The most dots per inch a JFIF header can hold. */
export const maximumDensity = 0xffff;

/** JFIF 1.01, density in dots per inch, no thumbnail: the segment after the start-of-image marker. */
function jfifSegment(dpi: number): Uint8Array {
  const density = [(dpi >> 8) & 0xff, dpi & 0xff];
  // Marker, length 16, "JFIF\0", version 1.01, units 1 (inch), X and Y density, thumbnail 0 × 0.
  return Uint8Array.from([0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01, ...density, ...density, 0, 0]);
}

const isJfifAt = (jpeg: Uint8Array, at: number) =>
  jpeg[at] === 0xff &&
  jpeg[at + 1] === 0xe0 &&
  String.fromCharCode(...jpeg.subarray(at + 4, at + 9)) === 'JFIF\0' &&
  jpeg.length >= at + 16;

/**
 * The JPEG with its print resolution recorded: an existing JFIF header right after the start of
 * the image gets the density, otherwise one is put there. Without a resolution the very same bytes
 * come back. A resolution out of the header's range, or bytes that are not a JPEG, are refused.
 */
export function withPrintResolution(jpeg: Uint8Array, dpi: number | null): Uint8Array {
  if (dpi === null) return jpeg;
  if (!Number.isInteger(dpi) || dpi < 1 || dpi > maximumDensity) throw new RangeError(`no print resolution of ${dpi} dpi`);
  if (jpeg[0] !== 0xff || jpeg[1] !== 0xd8) throw new Error('not a JPEG');
  const segment = jfifSegment(dpi);
  if (isJfifAt(jpeg, 2)) {
    const patched = jpeg.slice();
    // Units and densities sit at the same places in every JFIF version.
    patched.set(segment.subarray(11, 16), 2 + 11);
    return patched;
  }
  const out = new Uint8Array(jpeg.length + segment.length);
  out.set(jpeg.subarray(0, 2));
  out.set(segment, 2);
  out.set(jpeg.subarray(2), 2 + segment.length);
  return out;
}
