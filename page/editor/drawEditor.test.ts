import { describe, expect, it } from 'vitest';
import { drawEditor, type EditorPicture, type EditorSurface } from './drawEditor';

/** A canvas stand-in that records size assignments and every context call in order. */
function recordingSurface(withContext = true) {
  const sizeWrites: string[] = [];
  const calls: unknown[][] = [];
  const context = new Proxy(
    {},
    {
      get: (_target, name) => (...args: unknown[]) => calls.push([name, ...args]),
      set: (_target, name, value) => (calls.push([name, value]), true),
    },
  ) as CanvasRenderingContext2D;
  let width = 300;
  let height = 150;
  const surface: EditorSurface = {
    get width() {
      return width;
    },
    set width(value) {
      sizeWrites.push(`width ${value}`);
      width = value;
    },
    get height() {
      return height;
    },
    set height(value) {
      sizeWrites.push(`height ${value}`);
      height = value;
    },
    getContext: () => (withContext ? context : null),
  };
  return { surface, sizeWrites, calls };
}

// An 800 × 600 photo held as a picture of half its size: drawn at the photo's size all the same.
const image = { picture: { width: 400, height: 300 } as CanvasImageSource, width: 800, height: 600 };
const picture: EditorPicture = {
  image,
  crop: { x: 100, y: 0, width: 450, height: 600 },
  fit: { scale: 0.5, offsetX: 0, offsetY: 150 },
  stageWidth: 400,
  stageHeight: 600,
  pixelRatio: 2,
};

describe('drawing the editor', () => {
  it('draws the photo at its own size, dims outside the crop, then outlines it with four handles', () => {
    const { surface, calls } = recordingSurface();
    drawEditor(surface, picture);
    expect(calls).toEqual([
      ['setTransform', 2, 0, 0, 2, 0, 0],
      ['clearRect', 0, 0, 400, 600],
      ['drawImage', image.picture, 0, 150, 400, 300],
      ['beginPath'],
      ['rect', 0, 150, 400, 300],
      ['rect', 50, 150, 225, 300],
      ['fillStyle', 'rgba(0, 0, 0, 0.55)'],
      ['fill', 'evenodd'],
      ['strokeStyle', '#4da3ff'],
      ['lineWidth', 2],
      ['strokeRect', 50, 150, 225, 300],
      ['fillStyle', '#4da3ff'],
      ['fillRect', 45, 145, 10, 10],
      ['fillRect', 270, 145, 10, 10],
      ['fillRect', 45, 445, 10, 10],
      ['fillRect', 270, 445, 10, 10],
    ]);
  });

  it('draws a turned crop as its turned outline, dimmed around, with a handle on each turned corner', () => {
    const { surface, calls } = recordingSurface();
    // A quarter turn lays the crop's 450 × 600 on its side about its centre (325, 300): 25–625 across, 75–525 down.
    drawEditor(surface, { ...picture, crop: { ...picture.crop, angle: 90 } });
    const rounded = calls.map((call) => call.map((value) => (typeof value === 'number' ? Math.round(value * 1000) / 1000 : value)));
    // Its top-left corner turns to the top right.
    expect(rounded.slice(3)).toEqual([
      ['beginPath'],
      ['rect', 0, 150, 400, 300],
      ['moveTo', 312.5, 187.5],
      ['lineTo', 312.5, 412.5],
      ['lineTo', 12.5, 412.5],
      ['lineTo', 12.5, 187.5],
      ['closePath'],
      ['fillStyle', 'rgba(0, 0, 0, 0.55)'],
      ['fill', 'evenodd'],
      ['beginPath'],
      ['moveTo', 312.5, 187.5],
      ['lineTo', 312.5, 412.5],
      ['lineTo', 12.5, 412.5],
      ['lineTo', 12.5, 187.5],
      ['closePath'],
      ['strokeStyle', '#4da3ff'],
      ['lineWidth', 2],
      ['stroke'],
      ['fillStyle', '#4da3ff'],
      ['fillRect', 307.5, 182.5, 10, 10],
      ['fillRect', 307.5, 407.5, 10, 10],
      ['fillRect', 7.5, 182.5, 10, 10],
      ['fillRect', 7.5, 407.5, 10, 10],
    ]);
  });

  it('sizes the backing store in device pixels and assigns it only when it changes', () => {
    const { surface, sizeWrites } = recordingSurface();
    drawEditor(surface, { ...picture, stageWidth: 801, pixelRatio: 1.5 });
    drawEditor(surface, { ...picture, stageWidth: 801, pixelRatio: 1.5 });
    expect(sizeWrites).toEqual(['width 1202', 'height 900']);
  });

  it.each([
    ['a stage without area', { fit: { scale: 0, offsetX: 0, offsetY: 300 }, stageWidth: 0 }, true, ['width 0', 'height 600']],
    ['a surface without a 2d context', {}, false, ['width 400', 'height 600']],
  ])('with %s, sizes the store and draws nothing', (_case, change, withContext, expectedSizes) => {
    const { surface, sizeWrites, calls } = recordingSurface(withContext);
    drawEditor(surface, { ...picture, pixelRatio: undefined, ...change });
    expect(sizeWrites).toEqual(expectedSizes);
    expect(calls).toEqual([]);
  });
});
