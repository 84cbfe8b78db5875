// The keys the keys dialog lists, by where they work, and the keys that open it.

export interface KeyRow {
  /** The key as printed on the keycap, or the gesture. */
  readonly keys: string;
  readonly action: string;
}

export interface KeySection {
  readonly title: string;
  readonly rows: readonly KeyRow[];
}

export const keySections: readonly KeySection[] = [
  {
    title: 'While cropping',
    rows: [
      { keys: 'Enter', action: 'save the photo with the name in the field (also from the name field)' },
      { keys: 'S', action: 'skip the photo' },
      { keys: '→ / ←', action: 'next / previous photo' },
      { keys: 'mouse wheel', action: 'make the crop smaller or larger about its centre' },
      { keys: 'drag', action: 'move the crop, or resize it from a corner' },
      { keys: 'Shift + arrows', action: 'move the crop by 1 % of its height' },
      { keys: 'Alt + Shift + arrows', action: 'move the crop by one pixel of the photo' },
      { keys: '+ / −', action: 'make the crop smaller or larger about its centre, as one wheel step' },
      { keys: '[ / ]', action: 'turn the crop by 0.5° anticlockwise / clockwise' },
      { keys: 'Shift + [ / ]', action: 'turn the crop by 0.1°' },
      { keys: 'R', action: 'back to the proposed crop' },
      { keys: 'G / Esc', action: 'the overview of the whole batch, at the photo on screen' },
    ],
  },
  {
    title: 'In the overview',
    rows: [
      { keys: '← → ↑ ↓', action: 'move the focus from photo to photo' },
      { keys: 'Home / End', action: 'the first / last photo shown' },
      { keys: 'Page Up / Page Down', action: 'a screen of photos up / down' },
      { keys: 'Enter', action: 'open the focused photo in the editor' },
      { keys: '?', action: 'this list of keys' },
    ],
  },
  {
    title: 'In the question "… already exists"',
    rows: [
      { keys: 'O', action: 'overwrite the file' },
      { keys: 'B', action: 'keep both: save under the next free numbered name' },
      { keys: 'Esc', action: 'cancel, stay on the photo' },
    ],
  },
  {
    title: 'Anywhere',
    rows: [
      { keys: 'F1 or Ctrl + ?', action: 'this list of keys' },
      { keys: 'Esc', action: 'close this list, the About box or the settings' },
      { keys: 'Ctrl + Q / Ctrl + W', action: 'close the window, once a save under way has finished' },
    ],
  },
];

/** F1, or Ctrl+? (Ctrl+Shift+/ on a US layout, whatever the layout gives as the key). */
export function isKeysListKey(event: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'altKey' | 'metaKey' | 'shiftKey'>): boolean {
  if (event.altKey || event.metaKey) return false;
  if (event.key === 'F1') return !event.ctrlKey && !event.shiftKey;
  return event.ctrlKey && (event.key === '?' || (event.shiftKey && (event.key === '/' || event.code === 'Slash')));
}
