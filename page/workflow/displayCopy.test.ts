import { afterEach, describe, expect, it, vi } from 'vitest';
import { displaySize, makeDisplayCopy, scaleCrop } from './displayCopy';

describe('the display copy', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [1600, 1200, { width: 1600, height: 1200, photoScale: 1 }],
    [2048, 2048, { width: 2048, height: 2048, photoScale: 1 }],
    [4096, 3072, { width: 2048, height: 1536, photoScale: 2 }],
    [3000, 4000, { width: 1536, height: 2048, photoScale: 4000 / 2048 }],
  ])('shows a %i × %i photo at %o', (width, height, expected) => {
    expect(displaySize(width, height)).toEqual(expected);
  });

  it('scales a crop between display and photo pixels', () => {
    expect(scaleCrop({ x: 10, y: 20, width: 300, height: 400 }, 2.5)).toEqual({ x: 25, y: 50, width: 750, height: 1000 });
  });

  it('draws a large photo whole into a copy of the display size, and keeps a small one as it is', async () => {
    const drawn: unknown[][] = [];
    const copy = { label: 'copy' };
    class FakeCanvas {
      constructor(
        public width: number,
        public height: number,
      ) {}
      getContext() {
        return { drawImage: (...args: unknown[]) => drawn.push(args), imageSmoothingQuality: 'low' };
      }
      transferToImageBitmap() {
        drawn.push(['size', this.width, this.height]);
        return copy;
      }
    }
    vi.stubGlobal('OffscreenCanvas', FakeCanvas);
    const large = { width: 4000, height: 3000 } as ImageBitmap;
    const made = await makeDisplayCopy(large);
    expect(made).toEqual({ image: copy, photoScale: 4000 / 2048 });
    expect(drawn).toEqual([
      [large, 0, 0, 2048, 1536],
      ['size', 2048, 1536],
    ]);
    const small = { width: 800, height: 600 } as ImageBitmap;
    expect(await makeDisplayCopy(small)).toEqual({ image: small, photoScale: 1 });
  });
});
