// Setting up the face models and the segmenter in the background: the first screen and the folder
// prompt do not wait for them; only the analysis of a photo does.

import { faceDetectorModel, faceLandmarkerModel, loadFaceModels } from '../analysis/faceLocators';
import { loadSegmenter, segmenterModel } from '../analysis/personSegmenter';
import { warmUpModels } from '../analysis/analyzePhoto';
import { loadWarmUpFace } from '../analysis/warmUpFace';
import { prefetchModel, prepareVisionRuntime } from '../analysis/visionRuntime';

/**
 * The face models, then the segmenter, also when the face models failed; each failure is logged
 * and the tool goes on without that model. Settles once both have ended; never rejects.
 */
export async function setUpVision(onFaceModelsReady: () => void): Promise<void> {
  // The runtime is fetched and compiled, and the models fetched, while the settings are read.
  void prepareVisionRuntime();
  for (const model of [faceLandmarkerModel, faceDetectorModel, segmenterModel]) prefetchModel(model);
  try {
    await loadFaceModels();
    onFaceModelsReady();
  } catch (error) {
    console.error('face detector unavailable', error);
  }
  try {
    await loadSegmenter();
  } catch (error) {
    console.error('segmenter unavailable', error);
  }
  // For the benchmarks: when the models were ready, on the page's own clock.
  performance.mark(visionReadyMark, { detail: { where: typeof document === 'undefined' ? 'worker' : 'page' } });
  // The first analysis waits for the warm-up, which it would otherwise pay for in its own calls.
  void warmUpModels(undefined, loadWarmUpFace).catch((error) => console.error('model warm-up failed', error));
}

export const visionReadyMark = 'snipwell:vision-set-up';

/** The line in place of the photo while it is not on screen. */
export function waitingLine(photoFailure: string | null, visionSettingUp: boolean): string {
  return photoFailure ?? (visionSettingUp ? 'Loading face detector…' : 'Loading photo…');
}
