// Whether a key belongs to the field that has focus rather than to the page's shortcuts.

const nonTextInputs = new Set(['button', 'checkbox', 'color', 'file', 'image', 'radio', 'range', 'reset', 'submit']);

/** Whether the key's target is a button, which Enter presses. */
export function isButton(target: EventTarget | null): boolean {
  const element = target as { tagName?: string; type?: string } | null;
  if (element?.tagName === 'BUTTON') return true;
  return element?.tagName === 'INPUT' && ['button', 'submit', 'reset'].includes(element.type ?? '');
}

/** Whether typing into the key's target puts text there, so letters and arrows belong to it. */
export function isTextField(target: EventTarget | null): boolean {
  const element = target as { tagName?: string; type?: string; isContentEditable?: boolean } | null;
  if (!element?.tagName) return false;
  if (element.isContentEditable) return true;
  if (element.tagName === 'TEXTAREA') return true;
  return element.tagName === 'INPUT' && !nonTextInputs.has(element.type ?? 'text');
}
