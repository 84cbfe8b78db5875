// The web engine's image functions that the analysis uses, behind a small record so the pipeline
// can run on fake bitmaps in tests.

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
  /** A new bitmap of exactly that size, resampled by the engine's default filter. */
  resize(bitmap: ImageBitmap, width: number, height: number): Promise<ImageBitmap>;
  /** A blank offscreen surface of that size. */
  createSurface(width: number, height: number): DrawingSurface;
}

export const browserImageServices: ImageServices = {
  resize: (bitmap, width, height) => createImageBitmap(bitmap, { resizeWidth: width, resizeHeight: height }),
  createSurface: (width, height) => new OffscreenCanvas(width, height),
};
