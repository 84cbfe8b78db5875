// Rendering the output of the photo on screen while the user looks at it: the host keeps the
// render, and a save of the same crop then needs no render of its own.
import type { OutputRequest } from './outputRequest';

/** How long a photo and its crop stay as they are before their output is rendered ahead. */
export const renderAheadDelay = 250;

export interface RenderAhead {
  /** The render a save would ask for now, or none while no save could be made. */
  want(request: OutputRequest | null): void;
}

/**
 * Renders a request once it has stayed the same for the delay; a newer request or none cancels
 * one still waiting, and the request rendered last is not rendered again. A render that fails is
 * let go: the save that follows renders, and reports, for itself.
 */
export function createRenderAhead(render: (request: OutputRequest) => Promise<void>, delay = renderAheadDelay): RenderAhead {
  let waiting: ReturnType<typeof setTimeout> | null = null;
  let rendered: string | null = null;
  return {
    want(request) {
      if (waiting !== null) clearTimeout(waiting);
      waiting = null;
      if (request === null) return;
      const key = JSON.stringify(request);
      if (key === rendered) return;
      waiting = setTimeout(() => {
        waiting = null;
        rendered = key;
        render(request).catch(() => {});
      }, delay);
    },
  };
}
