// What the memory benchmarks install in the page to see what it holds on to: the object URLs made
// and not revoked, the ImageBitmaps made and not closed, and the canvases made that the garbage
// collector has not yet taken, with the size of each WebAssembly memory instantiated after it (on
// the page only: the analysis worker's runtime is not seen here, its process's memory is).

// Runs in the page; `window.pageObjects()` gives the counts at that moment.
export const watchPageObjects = `
  const live = { objectUrls: new Set(), bitmaps: 0, canvases: 0, canvasPixels: 0, memories: [] };
  const createUrl = URL.createObjectURL;
  URL.createObjectURL = function (object) {
    const url = createUrl.call(URL, object);
    live.objectUrls.add(url);
    return url;
  };
  const revokeUrl = URL.revokeObjectURL;
  URL.revokeObjectURL = function (url) {
    live.objectUrls.delete(url);
    return revokeUrl.call(URL, url);
  };
  const closed = new WeakSet();
  const makeBitmap = window.createImageBitmap;
  window.createImageBitmap = async function (...args) {
    const bitmap = await makeBitmap.apply(window, args);
    live.bitmaps += 1;
    return bitmap;
  };
  const closeBitmap = ImageBitmap.prototype.close;
  ImageBitmap.prototype.close = function () {
    if (!closed.has(this) && this.width > 0) {
      closed.add(this);
      live.bitmaps -= 1;
    }
    return closeBitmap.call(this);
  };
  // A bitmap handed to the analysis worker is the worker's to close: it leaves the page here.
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, transfer) {
    for (const item of Array.isArray(transfer) ? transfer : []) {
      if (item instanceof ImageBitmap && !closed.has(item) && item.width > 0) {
        closed.add(item);
        live.bitmaps -= 1;
      }
    }
    return post.call(this, message, transfer);
  };
  const collected = new FinalizationRegistry((pixels) => {
    live.canvases -= 1;
    live.canvasPixels -= pixels;
  });
  const createElement = Document.prototype.createElement;
  Document.prototype.createElement = function (name, ...rest) {
    const element = createElement.call(this, name, ...rest);
    if (String(name).toLowerCase() === 'canvas') {
      live.canvases += 1;
      collected.register(element, 0);
    }
    return element;
  };
  if (typeof OffscreenCanvas === 'function') {
    const Offscreen = OffscreenCanvas;
    const transfer = Offscreen.prototype.transferToImageBitmap;
    Offscreen.prototype.transferToImageBitmap = function () {
      live.bitmaps += 1;
      return transfer.call(this);
    };
    window.OffscreenCanvas = function (width, height) {
      const canvas = new Offscreen(width, height);
      live.canvases += 1;
      collected.register(canvas, 0);
      return canvas;
    };
    window.OffscreenCanvas.prototype = Offscreen.prototype;
  }
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = async function (...args) {
    const made = await instantiate.apply(WebAssembly, args);
    const instance = made.instance ?? made;
    for (const value of Object.values(instance.exports ?? {})) if (value instanceof WebAssembly.Memory) live.memories.push(value);
    return made;
  };
  window.pageObjects = () => ({
    objectUrls: live.objectUrls.size,
    bitmaps: live.bitmaps,
    canvases: live.canvases,
    wasmMiB: live.memories.reduce((sum, memory) => sum + memory.buffer.byteLength, 0) / 1048576,
  });
  true;
`;
