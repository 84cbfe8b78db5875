// The analysis worker: the face models and the segmenter run here, on a thread of their own, so
// that no model call, some of which take 50 ms and more on a small laptop, holds up a key or a
// frame of the page. The page sends each decoded picture; the worker analyses it and closes it.

import { analyzePhoto } from '../analysis/analyzePhoto';
import { setUpVision } from './visionSetUp';
import type { FromAnalysisWorker, ToAnalysisWorker } from './analysisMessages';

const scope = self as unknown as {
  postMessage(message: FromAnalysisWorker): void;
  onmessage: ((event: MessageEvent<ToAnalysisWorker>) => void) | null;
};
const post = (message: FromAnalysisWorker) => scope.postMessage(message);

/** Raised in the worker when the page asked an analysis to give the models up. */
class GaveWayHere extends Error {}

// The pauses waiting for the page's answer, by analysis.
const pauses = new Map<number, { resolve: () => void; reject: (error: Error) => void }>();

/** A pause that asks the page whether the analysis may go on. */
const pageDecides = (id: number) => () =>
  new Promise<void>((resolve, reject) => {
    pauses.set(id, { resolve, reject });
    post({ kind: 'pause', id });
  });

function canRunModels(): string | null {
  try {
    return new OffscreenCanvas(1, 1).getContext('webgl2') === null ? 'no WebGL2 in a worker' : null;
  } catch (error) {
    return String(error);
  }
}

async function analyze(message: Extract<ToAnalysisWorker, { kind: 'analyze' }>): Promise<void> {
  const { id, picture, width, height, output, rule, pausing } = message;
  try {
    const { image: _image, ...outcome } = await analyzePhoto({ picture, width, height }, output, undefined, rule, pausing ? pageDecides(id) : undefined);
    post({ kind: 'analysed', id, outcome });
  } catch (error) {
    post({ kind: 'failed', id, message: error instanceof Error ? error.message : String(error), gaveWay: error instanceof GaveWayHere });
  } finally {
    pauses.delete(id);
    picture.close();
  }
}

scope.onmessage = ({ data: message }) => {
  if (message.kind === 'set-up') {
    const unable = canRunModels();
    if (unable !== null) {
      post({ kind: 'unavailable', reason: unable });
      return;
    }
    void setUpVision(() => post({ kind: 'face-models-ready' })).finally(() => post({ kind: 'set-up' }));
  } else if (message.kind === 'analyze') {
    void analyze(message);
  } else {
    const pause = pauses.get(message.id);
    pauses.delete(message.id);
    if (message.giveWay) pause?.reject(new GaveWayHere());
    else pause?.resolve();
  }
};
