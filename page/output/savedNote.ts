// The note a save leaves on screen: what it did that the user would not see in the photo itself.

import type { SavedOutput } from './saving';

/**
 * "Replaced 1046.jpg", "Saved 1042.jpg at quality 71 to fit 240 KB", "Saved 1042.jpg at
 * 900 × 900, quality 71, to fit 240 KB", or both; null for a save of nothing to tell.
 */
export function savedNoteOf(saved: SavedOutput): string | null {
  const { savedAs, replaced, lowered } = saved;
  if (lowered === null) return replaced ? `Replaced ${savedAs}` : null;
  const how = lowered.resized ? `${lowered.width} × ${lowered.height}, quality ${lowered.quality},` : `quality ${lowered.quality}`;
  const fitted = `at ${how} to fit ${lowered.maxKB} KB`;
  return replaced ? `Replaced ${savedAs}, saved ${fitted}` : `Saved ${savedAs} ${fitted}`;
}
