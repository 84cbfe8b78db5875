// Files and folders dragged onto the window from another application, as the host hands them
// over: WebKitGTK shows the page's own drop event none of their paths, so the host takes such
// drags itself and gives the page their text/uri-list and how many items they were.

declare global {
  // eslint-disable-next-line no-var -- the host calls it by this name
  var snipwellDroppedUris: ((uriList: unknown, itemCount: unknown) => void) | undefined;
}

/**
 * Hands each drop the host takes to `receive`, as the page's drop event would give it; gives back
 * the way to stop, which leaves a receiver set up later in place.
 */
export function receiveHostDrops(receive: (uriList: string, itemCount: number) => void): () => void {
  const receiver = (uriList: unknown, itemCount: unknown) => {
    const list = typeof uriList === 'string' ? uriList : '';
    receive(list, Number.isInteger(itemCount) ? (itemCount as number) : 0);
  };
  globalThis.snipwellDroppedUris = receiver;
  return () => {
    if (globalThis.snipwellDroppedUris === receiver) globalThis.snipwellDroppedUris = undefined;
  };
}
