// Where the MediaPipe runtime comes from, the canvas each vision task needs, and the one compiled
// runtime the three tasks share.
import { FilesetResolver } from '@mediapipe/tasks-vision';

/** Served by the host next to the model files. */
export const visionRuntimePath = '/mediapipe/wasm';

type VisionFileset = Awaited<ReturnType<typeof FilesetResolver.forVisionTasks>>;

/** The runtime's files and, when the engine could compile it, the compiled module itself. */
interface VisionRuntime {
  fileset: VisionFileset;
  compiled: WebAssembly.Module | null;
}

let runtime: Promise<VisionRuntime> | null = null;

/**
 * Fetches and compiles the 11 MB runtime once, for every task; the first call starts it, so the
 * page calls this as early as it can. Without a compiled module each task loads the runtime itself.
 */
export function prepareVisionRuntime(): Promise<VisionRuntime> {
  runtime ??= (async () => {
    // The default (non-module) loader, as the module one needs a factory we do not ship.
    const fileset = await FilesetResolver.forVisionTasks(visionRuntimePath);
    try {
      return { fileset, compiled: await WebAssembly.compileStreaming(fetch(fileset.wasmBinaryPath)) };
    } catch (error) {
      console.error('shared vision runtime unavailable', error);
      return { fileset, compiled: null };
    }
  })();
  return runtime;
}

/** What a task's base options name as its model: the file's bytes, or its path to load. */
export type ModelSource = { modelAssetBuffer: Uint8Array } | { modelAssetPath: string };

// Model files asked for ahead of their task, by path; each is handed to one task, then let go.
const modelFetches = new Map<string, Promise<Uint8Array | null>>();

/**
 * Starts fetching a model file, so it arrives while the runtime compiles instead of after the
 * tasks before it were created. A failed fetch leaves the task to load the file by its path.
 */
export function prefetchModel(path: string): void {
  if (modelFetches.has(path)) return;
  const bytes = fetch(path)
    .then((response) => (response.ok ? response.arrayBuffer() : null))
    .then((body) => (body ? new Uint8Array(body) : null))
    .catch(() => null);
  modelFetches.set(path, bytes);
}

/** The model for a task's base options: the bytes fetched ahead when there are some. */
export async function modelSource(path: string): Promise<ModelSource> {
  prefetchModel(path);
  const bytes = await modelFetches.get(path);
  modelFetches.delete(path);
  return bytes ? { modelAssetBuffer: bytes } : { modelAssetPath: path };
}

/** Emscripten's hook for instantiating the runtime from a module the page compiled itself. */
interface ModuleOverrides {
  instantiateWasm(
    imports: WebAssembly.Imports,
    receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
  ): Record<string, never>;
}

/** MediaPipe hands `self.Module`, when set, to the runtime's factory and clears it afterwards. */
const loaderGlobals = globalThis as { Module?: ModuleOverrides };

// MediaPipe keeps the loading task's runtime in globals, so tasks are created one at a time.
let creating: Promise<unknown> = Promise.resolve();

/** Creates one vision task on the shared compiled runtime. */
export function createVisionTask<T>(create: (fileset: VisionFileset) => Promise<T>): Promise<T> {
  const created = creating.then(async () => {
    const { fileset, compiled } = await prepareVisionRuntime();
    if (compiled === null) return create(fileset);
    // Instantiating a compiled module fails only when memory runs out; the runtime's hook has no
    // way to say so, so the failure ends the creation here instead of leaving it waiting.
    let failed: (error: unknown) => void = () => {};
    const instantiationFailed = new Promise<never>((_, reject) => (failed = reject));
    loaderGlobals.Module = {
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), failed);
        return {};
      },
    };
    try {
      return await Promise.race([create(fileset), instantiationFailed]);
    } finally {
      delete loaderGlobals.Module;
    }
  });
  creating = created.catch(() => {});
  return created;
}

/**
 * A canvas of its own for one task. MediaPipe wants a WebGL2 context even on the processor
 * delegate: in a worker an OffscreenCanvas gives it one, on the page a page canvas does (WebKitGTK
 * offers the page no WebGL on an OffscreenCanvas).
 */
export function taskCanvas(): HTMLCanvasElement | OffscreenCanvas {
  return typeof document === 'undefined' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
}
