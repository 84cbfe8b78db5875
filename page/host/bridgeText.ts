// The host carries a file name's bytes that are not valid UTF-8 as private-use characters
// U+10FE80 to U+10FEFF, so the name comes back to it unchanged. Such a text is kept for paths and
// shown with U+FFFD in place of each carried byte, as any program shows a name it cannot read.

const carriedByte = /[\u{10FE80}-\u{10FEFF}]/gu;

/** The name as shown to the user and as the start of an output name. */
export function displayText(bridgeText: string): string {
  return bridgeText.replace(carriedByte, '\uFFFD');
}
