// A tile's small picture lets go of its decoded pixels as soon as the tile leaves the grid. The
// engine keeps a picture decoded while any image element still shows it, and an element taken out
// of the page lives on until the garbage collector finds it, which knows nothing of the pixels: a
// scroll through thousands of tiles piled up their decodes. Without its source the element lets go
// of the picture at once, and the engine's cache, which keeps nothing unused, drops it.

/** A Svelte action for a tile's `img`: its source is taken away when the element is removed. */
export function releasedWhenRemoved(image: HTMLImageElement): { destroy(): void } {
  return {
    destroy() {
      image.removeAttribute('src');
    },
  };
}
