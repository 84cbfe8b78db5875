import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const mediapipe = vi.hoisted(() => ({ forVisionTasks: vi.fn() }));
vi.mock('@mediapipe/tasks-vision', () => ({ FilesetResolver: { forVisionTasks: mediapipe.forVisionTasks } }));

const fileset = { wasmLoaderPath: '/mediapipe/wasm/vision_wasm_internal.js', wasmBinaryPath: '/mediapipe/wasm/vision_wasm_internal.wasm' };
const compiled = { compiled: true } as unknown as WebAssembly.Module;
const instance = { instance: true } as unknown as WebAssembly.Instance;
const loaderGlobals = globalThis as { Module?: { instantiateWasm: (imports: object, receive: (i: unknown, m: unknown) => void) => object } };

/** What MediaPipe's task creation does with `self.Module`: the runtime instantiates through its hook. */
function fakeTaskCreation(log: string[], name: string) {
  return async (given: typeof fileset) => {
    log.push(`start ${name}`);
    const hook = loaderGlobals.Module;
    const instantiated = hook
      ? await new Promise((done) => hook.instantiateWasm({ a: {} }, (i, m) => done([i, m])))
      : 'loaded by itself';
    await Promise.resolve();
    log.push(`end ${name}`);
    return { name, given, instantiated };
  };
}

describe('the shared vision runtime', () => {
  let compileStreaming: ReturnType<typeof vi.fn>;
  let instantiate: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    vi.resetModules();
    mediapipe.forVisionTasks.mockReset().mockResolvedValue(fileset);
    compileStreaming = vi.fn(async () => compiled);
    instantiate = vi.fn(async () => instance);
    vi.stubGlobal('fetch', vi.fn(async (url: string) => ({ url })));
    vi.stubGlobal('WebAssembly', { compileStreaming, instantiate });
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    delete loaderGlobals.Module;
  });

  it('fetches and compiles the runtime once and creates the tasks one after another on it', async () => {
    const { createVisionTask } = await import('./visionRuntime');
    const log: string[] = [];
    const tasks = await Promise.all(['landmarker', 'detector', 'segmenter'].map((name) => createVisionTask(fakeTaskCreation(log, name))));

    expect(mediapipe.forVisionTasks).toHaveBeenCalledExactlyOnceWith('/mediapipe/wasm');
    expect(fetch).toHaveBeenCalledExactlyOnceWith(fileset.wasmBinaryPath);
    expect(compileStreaming).toHaveBeenCalledOnce();
    expect(log).toEqual(['start landmarker', 'end landmarker', 'start detector', 'end detector', 'start segmenter', 'end segmenter']);
    for (const task of tasks) expect(task).toMatchObject({ given: fileset, instantiated: [instance, compiled] });
    expect(instantiate).toHaveBeenCalledTimes(3);
    expect(instantiate).toHaveBeenCalledWith(compiled, { a: {} });
    expect(loaderGlobals.Module).toBeUndefined();
  });

  it('lets each task load the runtime itself when it cannot be compiled here', async () => {
    compileStreaming.mockRejectedValue(new Error('no streaming'));
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { createVisionTask } = await import('./visionRuntime');
    const task = await createVisionTask(fakeTaskCreation([], 'landmarker'));
    expect(task.instantiated).toBe('loaded by itself');
    expect(logged).toHaveBeenCalledWith('shared vision runtime unavailable', expect.any(Error));
  });

  it('fails a creation whose instantiation fails, and the next one still runs', async () => {
    const failure = new Error('out of memory');
    instantiate.mockRejectedValueOnce(failure);
    const { createVisionTask } = await import('./visionRuntime');
    const first = createVisionTask(fakeTaskCreation([], 'landmarker'));
    const second = createVisionTask(fakeTaskCreation([], 'detector'));
    await expect(first).rejects.toBe(failure);
    await expect(second).resolves.toMatchObject({ name: 'detector', instantiated: [instance, compiled] });
  });
});

describe('model files fetched ahead', () => {
  beforeEach(() => vi.resetModules());
  afterEach(() => vi.unstubAllGlobals());

  it('hands each task the bytes fetched once ahead, and the path when the fetch failed', async () => {
    const bytes = new Uint8Array([1, 2, 3]);
    const fetchModel = vi.fn(async (path: string) => {
      if (path.includes('refused')) return { ok: false };
      if (path.includes('offline')) throw new TypeError('network');
      return { ok: true, arrayBuffer: async () => bytes.buffer };
    });
    vi.stubGlobal('fetch', fetchModel);
    const { modelSource, prefetchModel } = await import('./visionRuntime');
    for (const path of ['/m/a.task', '/m/refused.tflite', '/m/offline.tflite']) prefetchModel(path);
    prefetchModel('/m/a.task');

    expect(await modelSource('/m/a.task')).toEqual({ modelAssetBuffer: bytes });
    expect(await modelSource('/m/refused.tflite')).toEqual({ modelAssetPath: '/m/refused.tflite' });
    expect(await modelSource('/m/offline.tflite')).toEqual({ modelAssetPath: '/m/offline.tflite' });
    expect(fetchModel).toHaveBeenCalledTimes(3);
    // A model not asked for ahead is fetched when its task wants it.
    expect(await modelSource('/m/late.tflite')).toEqual({ modelAssetBuffer: bytes });
  });
});
