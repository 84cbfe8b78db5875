// Where the MediaPipe runtime comes from, and the canvas each vision task needs.
import { FilesetResolver } from '@mediapipe/tasks-vision';

/** Served by the host next to the model files. */
export const visionRuntimePath = '/mediapipe/wasm';

/** Resolves the runtime files; the default (non-module) loader, as the module one needs a factory we do not ship. */
export function resolveVisionRuntime(): ReturnType<typeof FilesetResolver.forVisionTasks> {
  return FilesetResolver.forVisionTasks(visionRuntimePath);
}

/**
 * A canvas of its own for one task. MediaPipe wants a WebGL2 context even on the processor
 * delegate, and WebKitGTK offers no WebGL on an OffscreenCanvas, so each task gets a page canvas.
 * Can go once every engine we run in offers WebGL on OffscreenCanvas.
 */
export function taskCanvas(): HTMLCanvasElement {
  return document.createElement('canvas');
}
