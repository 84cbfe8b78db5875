import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { scaleFace } from './framing';
import type { FaceGeometry } from './types';

const mediapipe = vi.hoisted(() => ({ forVisionTasks: vi.fn(), createSegmenter: vi.fn() }));

vi.mock('@mediapipe/tasks-vision', () => ({
  ImageSegmenter: { createFromOptions: mediapipe.createSegmenter },
}));
// The shared runtime has tests of its own; here the task gets the served files at once.
vi.mock('./visionRuntime', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./visionRuntime')>()),
  createVisionTask: async <T>(create: (fileset: unknown) => Promise<T>) => create(await mediapipe.forVisionTasks()),
}));

/** A 200 × 200 mask, person 0 on background 255, with a tall person at columns 80–119 from row 40. */
function personMask(): Uint8Array {
  const labels = new Uint8Array(200 * 200).fill(255);
  for (let y = 40; y < 200; y++) labels.fill(0, y * 200 + 80, y * 200 + 120);
  return labels;
}

/** A segmentation result that records its release. */
function segmentation(mask: 'present' | 'missing' | 'unreadable') {
  return {
    close: vi.fn(),
    categoryMask:
      mask === 'missing'
        ? undefined
        : {
            width: 200,
            height: 200,
            getAsUint8Array: () => {
              if (mask === 'unreadable') throw new Error('mask unreadable');
              return personMask();
            },
          },
  };
}

const image = { width: 400, height: 400 } as ImageBitmap;
const face: FaceGeometry = { centerX: 200, eyeLineY: 160, chinY: 220, faceTopY: 120, width: 40 };

describe('person segmenter', () => {
  const fakeSegmenter = { segment: vi.fn() };

  beforeEach(() => {
    vi.resetModules();
    vi.stubGlobal('document', { createElement: (tag: string) => ({ tag }) });
    mediapipe.forVisionTasks.mockReset().mockResolvedValue({ runtime: true });
    mediapipe.createSegmenter.mockReset().mockResolvedValue(fakeSegmenter);
    fakeSegmenter.segment.mockReset();
  });

  afterEach(() => vi.unstubAllGlobals());

  it('creates the segmenter from the runtime and the served file with a category mask only', async () => {
    const segmenter = await import('./personSegmenter');
    await segmenter.loadSegmenter();
    expect(mediapipe.createSegmenter).toHaveBeenCalledWith(
      { runtime: true },
      {
        baseOptions: { modelAssetPath: '/mediapipe/selfie_segmenter.tflite', delegate: 'CPU' },
        canvas: { tag: 'canvas' },
        runningMode: 'IMAGE',
        outputCategoryMask: true,
        outputConfidenceMasks: false,
      },
    );
  });

  it('passes a set-up failure on and then answers none without running anything', async () => {
    const segmenter = await import('./personSegmenter');
    mediapipe.createSegmenter.mockRejectedValue(new Error('no model'));
    await expect(segmenter.loadSegmenter()).rejects.toThrow('no model');
    expect(await segmenter.findCrownLine(image, face)).toEqual({ line: null, mask: null });
    expect(segmenter.findPersonWindows(image)).toBeNull();
    expect(fakeSegmenter.segment).not.toHaveBeenCalled();
  });

  it('reads the crown line and the windows in the pixels of the image, and keeps a copy of the mask', async () => {
    const segmenter = await import('./personSegmenter');
    await segmenter.loadSegmenter();
    const result = segmentation('present');
    fakeSegmenter.segment.mockReturnValue(result);
    const crown = await segmenter.findCrownLine(image, face);
    expect(crown.line).toBe(80);
    expect(crown.mask).toEqual({ labels: personMask(), width: 200, height: 200 });
    // The labels outlive the result, which the segmenter frees on close.
    expect(result.close).toHaveBeenCalledTimes(1);
    const windows = segmenter.findPersonWindows(image);
    expect(windows!.topY).toBe(80);
    expect(windows!.windows).toHaveLength(1);
    expect(fakeSegmenter.segment).toHaveBeenCalledWith(image);
  });

  it.each([
    ['a mask is read', 'present', 'answers'],
    ['no category mask comes back', 'missing', 'none'],
    ['the mask cannot be read', 'unreadable', 'throws'],
  ] as const)('releases the result when %s', async (_name, mask, outcome) => {
    const segmenter = await import('./personSegmenter');
    await segmenter.loadSegmenter();
    const none = { crown: { line: null, mask: null }, windows: null };
    const reads = [
      ['crown', async () => segmenter.findCrownLine(image, face)],
      ['windows', async () => segmenter.findPersonWindows(image)],
    ] as const;
    for (const [what, read] of reads) {
      const result = segmentation(mask);
      fakeSegmenter.segment.mockReturnValueOnce(result);
      const answer = read();
      if (outcome === 'throws') await expect(answer).rejects.toThrow('mask unreadable');
      else if (outcome === 'none') expect(await answer).toEqual(none[what]);
      else expect(await answer).not.toEqual(none[what]);
      expect(result.close).toHaveBeenCalledTimes(1);
    }
  });

  it('segments a large image as a copy of 768 after a pause, and reads the line in the image\'s pixels', async () => {
    // The copy is resampled in plain arithmetic: the large image is read whole once, and the
    // copy's pixels are put on a canvas of the copy's size.
    const read: number[][] = [];
    const put: number[][] = [];
    const copy = { width: 768, height: 768, close: vi.fn() };
    vi.stubGlobal(
      'OffscreenCanvas',
      class {
        constructor(readonly width: number, readonly height: number) {}
        getContext() {
          return {
            drawImage: () => {},
            getImageData: (x: number, y: number, w: number, h: number) => {
              read.push([x, y, w, h]);
              return { data: new Uint8ClampedArray(w * h * 4) };
            },
            putImageData: (data: { width: number; height: number }) => void put.push([data.width, data.height, this.width, this.height]),
          };
        }
        transferToImageBitmap() {
          return copy;
        }
      },
    );
    vi.stubGlobal(
      'ImageData',
      class {
        constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
      },
    );
    const segmenter = await import('./personSegmenter');
    await segmenter.loadSegmenter();
    const log: string[] = [];
    fakeSegmenter.segment.mockImplementation((seen) => {
      log.push(seen === copy ? 'segment the copy' : 'segment something else');
      return segmentation('present');
    });
    const large = { width: 1600, height: 1600 } as ImageBitmap;
    const { line, mask } = await segmenter.findCrownLine(large, scaleFace(face, 4), async () => void log.push('pause'));
    expect(read).toEqual([[0, 0, 1600, 1600]]);
    expect(put).toEqual([[768, 768, 768, 768]]);
    expect(log).toEqual(['pause', 'segment the copy']);
    // Row 40 of the 200-row mask is 320 of 1600.
    expect(line).toBe(320);
    // The mask stays at its own size; the area it covers is the caller's to know.
    expect([mask?.width, mask?.height]).toEqual([200, 200]);
    expect(copy.close).toHaveBeenCalledTimes(1);
  });
});

