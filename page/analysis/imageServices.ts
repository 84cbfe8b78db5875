// The web engine's image functions that the analysis uses, behind a small record so the pipeline
// can run on fake bitmaps in tests. In the browser every scaling goes through `resampleRegion`, so
// the models see the same pixels in every engine.
import { freeBuffer } from './freeBuffer';
import { resampleRegion, type Pixels } from './resampling';

/** The one drawing call the analysis makes on a 2-D context. */
export interface DrawingContext {
  drawImage(
    image: ImageBitmap,
    sx: number,
    sy: number,
    sw: number,
    sh: number,
    dx: number,
    dy: number,
    dw: number,
    dh: number,
  ): void;
}

/** An offscreen surface that can be drawn on and turned into a new bitmap. */
export interface DrawingSurface {
  getContext(kind: '2d'): DrawingContext | null;
  transferToImageBitmap(): ImageBitmap;
}

export interface ImageServices {
  /** A new bitmap of exactly that size, the whole bitmap resampled. */
  resize(bitmap: ImageBitmap, width: number, height: number): Promise<ImageBitmap>;
  /** A blank offscreen surface of that size. */
  createSurface(width: number, height: number): DrawingSurface;
  /** The bitmap's own RGBA pixels, row by row. */
  pixels(bitmap: ImageBitmap): Pixels;
  /** Frees the pixels read or kept for the bitmap, now; a later read reads them anew. */
  forget?(bitmap: ImageBitmap): void;
}

// Pixels of the bitmaps the analysis made or read, so a bitmap sampled many times (the working
// copy, by windows and tiles) is read once; a closed bitmap's entry goes with it.
const pixelsOfBitmap = new WeakMap<ImageBitmap, Pixels>();

// One canvas for reading pixels and one for making bitmaps, each set to the size at hand: a new
// canvas per bitmap left its backing store of up to a few megabytes to the garbage collector,
// whose collections of a few hundred of them held the page up for half a second and more.
let readingCanvas: OffscreenCanvas | null = null;
let makingCanvas: OffscreenCanvas | null = null;

/** The canvas at exactly that size, made or resized only when needed. */
function canvasAt(canvas: OffscreenCanvas | null, width: number, height: number): OffscreenCanvas {
  if (canvas === null) return new OffscreenCanvas(width, height);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  return canvas;
}

/** The bitmap's own pixels, read 1:1 (no filter touches them). */
export function pixelsOf(bitmap: ImageBitmap): Pixels {
  const known = pixelsOfBitmap.get(bitmap);
  if (known) return known;
  readingCanvas = canvasAt(readingCanvas, bitmap.width, bitmap.height);
  const context = readingCanvas.getContext('2d', { willReadFrequently: true });
  if (context === null) throw new Error('2d canvas unavailable');
  // The bitmap covers the whole canvas; copied rather than blended, what was there before is gone.
  context.globalCompositeOperation = 'copy';
  context.drawImage(bitmap, 0, 0);
  const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
  const pixels = { data, width: bitmap.width, height: bitmap.height };
  pixelsOfBitmap.set(bitmap, pixels);
  return pixels;
}

/** The bitmap's pixels when the analysis made or read them already, without reading anything. */
export function knownPixels(bitmap: ImageBitmap): Pixels | undefined {
  return pixelsOfBitmap.get(bitmap);
}

/**
 * Frees the pixels read or kept for the bitmap at once rather than when the bitmap is collected:
 * a photo's picture, closed long after its analysis, held the megabytes of its pixels meanwhile,
 * and a walk piled them up between two garbage collections. Whoever read them holds them no more.
 */
export function forgetPixels(bitmap: ImageBitmap): void {
  const kept = pixelsOfBitmap.get(bitmap);
  if (kept === undefined) return;
  pixelsOfBitmap.delete(bitmap);
  freeBuffer(kept.data.buffer);
}

/** A bitmap holding exactly these pixels. */
function bitmapOf(pixels: Pixels): ImageBitmap {
  const canvas = (makingCanvas = canvasAt(makingCanvas, pixels.width, pixels.height));
  const context = canvas.getContext('2d');
  if (context === null) throw new Error('2d canvas unavailable');
  context.putImageData(new ImageData(pixels.data, pixels.width, pixels.height), 0, 0);
  const bitmap = canvas.transferToImageBitmap();
  pixelsOfBitmap.set(bitmap, pixels);
  return bitmap;
}

/** A new bitmap holding exactly these pixels. */
export function bitmapFromPixels(pixels: Pixels): ImageBitmap {
  return bitmapOf(pixels);
}

/** A surface of that size whose drawings are resampled by `resampleRegion`, blank where not drawn. */
function resamplingSurface(width: number, height: number): DrawingSurface {
  // Made blank at the first drawing after each hand-over: most surfaces hand over one picture,
  // and a blank one made for nothing was megabytes more for the garbage collector.
  let drawn: Uint8ClampedArray<ArrayBuffer> | null = null;
  const blank = () => (drawn ??= new Uint8ClampedArray(width * height * 4));
  return {
    getContext: () => ({
      drawImage(image, sx, sy, sw, sh, dx, dy, dw, dh) {
        const into = blank();
        const left = Math.max(0, Math.round(dx));
        const top = Math.max(0, Math.round(dy));
        const right = Math.min(width, Math.round(dx + dw));
        const bottom = Math.min(height, Math.round(dy + dh));
        if (right <= left || bottom <= top) return;
        const part = resampleRegion(pixelsOf(image), { x: sx, y: sy, width: sw, height: sh }, right - left, bottom - top);
        for (let row = 0; row < part.height; row++) {
          const from = row * part.width * 4;
          into.set(part.data.subarray(from, from + part.width * 4), ((top + row) * width + left) * 4);
        }
        freeBuffer(part.data.buffer);
      },
    }),
    transferToImageBitmap() {
      const bitmap = bitmapOf({ data: blank(), width, height });
      // Like a canvas, the surface is blank again once its picture is handed over.
      drawn = null;
      return bitmap;
    },
  };
}

export const browserImageServices: ImageServices = {
  resize: async (bitmap, width, height) => {
    const pixels = resampleRegion(pixelsOf(bitmap), { x: 0, y: 0, width: bitmap.width, height: bitmap.height }, width, height);
    return bitmapOf(pixels);
  },
  createSurface: resamplingSurface,
  // The working copy's pixels were kept when it was made or first sampled, so this reads nothing anew.
  pixels: pixelsOf,
  forget: forgetPixels,
};
