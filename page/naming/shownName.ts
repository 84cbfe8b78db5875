// The name field's text for a photo of the batch.

/** The name field for a photo: its last output's name when it was saved, else a fresh proposal. */
export function shownName(entry: { fileName: string; savedAs: string | null }, propose: (fileName: string) => string): string {
  if (entry.savedAs !== null) return entry.savedAs.endsWith('.jpg') ? entry.savedAs.slice(0, -'.jpg'.length) : entry.savedAs;
  return propose(entry.fileName);
}
