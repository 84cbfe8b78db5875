// What a file-size cap made of an output, for the summary to list.

import type { LoweredOutput } from '../batch/batch';
import type { RenderedOutput } from '../host/hostBridge';
import type { OutputRequest } from './outputRequest';

/** The output saved at a lower quality or a smaller size than asked to fit its cap, or null. */
export function loweredOutputOf(request: OutputRequest, output: RenderedOutput): LoweredOutput | null {
  const maxKB = request.limits?.maxKB;
  const resized = output.width < request.width || output.height < request.height;
  if (maxKB == null || (output.quality >= request.quality && !resized)) return null;
  return { quality: output.quality, width: output.width, height: output.height, maxKB, resized };
}
