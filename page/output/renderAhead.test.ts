import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRenderAhead } from './renderAhead';
import type { OutputRequest } from './outputRequest';

const request = (x: number, path = '/in/a.jpg'): OutputRequest => ({ path, crop: { x, y: 0, width: 300, height: 400 }, width: 600, height: 800, quality: 92, dpi: null });

describe('rendering ahead', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('renders a crop once it has stayed for the delay, and only once', async () => {
    const render = vi.fn(async (_wanted: OutputRequest) => {});
    const ahead = createRenderAhead(render, 250);
    // A drag: each move replaces the one before, and only where it stops is rendered.
    for (const x of [0, 5, 10]) {
      ahead.want(request(x));
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(render).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(150);
    expect(render).toHaveBeenCalledExactlyOnceWith(request(10));
    ahead.want({ ...request(10) });
    await vi.advanceTimersByTimeAsync(1000);
    expect(render).toHaveBeenCalledOnce();
    // The next photo, and a crop back where the one before was, are new renders.
    ahead.want(request(10, '/in/b.jpg'));
    await vi.advanceTimersByTimeAsync(250);
    ahead.want(request(10));
    await vi.advanceTimersByTimeAsync(250);
    expect(render.mock.calls.map(([wanted]) => wanted.path)).toEqual(['/in/a.jpg', '/in/b.jpg', '/in/a.jpg']);
  });

  it('renders nothing once no save could be made, and lets a failed render go', async () => {
    const render = vi.fn(async (_wanted: OutputRequest) => {
      throw new Error('the photo file is gone');
    });
    const ahead = createRenderAhead(render, 250);
    ahead.want(request(0));
    ahead.want(null);
    await vi.advanceTimersByTimeAsync(1000);
    expect(render).not.toHaveBeenCalled();
    ahead.want(request(0));
    await vi.advanceTimersByTimeAsync(250);
    expect(render).toHaveBeenCalledOnce();
  });
});
