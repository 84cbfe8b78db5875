import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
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
    expect(segmenter.findCrownLine(image, face)).toBeNull();
    expect(segmenter.findPersonWindows(image)).toBeNull();
    expect(fakeSegmenter.segment).not.toHaveBeenCalled();
  });

  it('reads the crown line and the windows in the pixels of the image', async () => {
    const segmenter = await import('./personSegmenter');
    await segmenter.loadSegmenter();
    fakeSegmenter.segment.mockImplementation(() => segmentation('present'));
    expect(segmenter.findCrownLine(image, face)).toBe(80);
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
    for (const read of [() => segmenter.findCrownLine(image, face), () => segmenter.findPersonWindows(image)]) {
      const result = segmentation(mask);
      fakeSegmenter.segment.mockReturnValueOnce(result);
      if (outcome === 'throws') expect(read).toThrow('mask unreadable');
      else if (outcome === 'none') expect(read()).toBeNull();
      else expect(read()).not.toBeNull();
      expect(result.close).toHaveBeenCalledTimes(1);
    }
  });
});
