// Where the analysis runs: in the analysis worker when the engine gives a worker WebGL, else on
// the page, as before. Callers see one set-up and one `analyzeOnDevice` either way; a photo's
// picture stays the page's, the worker gets a copy of it.

import { analyzePhoto } from '../analysis/analyzePhoto';
import type { HeadRule } from '../analysis/framing';
import type { AnalysisResult, OutputSize, PhotoImage } from '../analysis/types';
import type { AnalysisOutcome, FromAnalysisWorker, ToAnalysisWorker } from './analysisMessages';
import { setUpVision, visionReadyMark } from './visionSetUp';

/** The part of a worker the page uses; tests pass a fake. */
export interface WorkerPort {
  postMessage(message: ToAnalysisWorker, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<FromAnalysisWorker>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  terminate(): void;
}

/** What the thread needs of the page; tests pass fakes. */
export interface ThreadSteps {
  /** The worker, or a throw when none can be made. */
  startWorker(): WorkerPort;
  /** The models set up on the page itself. */
  setUpHere(onFaceModelsReady: () => void): Promise<void>;
  analyzeHere(image: PhotoImage, output: OutputSize, rule: HeadRule, pause?: () => Promise<void>): Promise<AnalysisResult>;
  /** A copy of the picture, to be handed over. */
  copy(picture: ImageBitmap): Promise<ImageBitmap>;
}

interface Job {
  finish(outcome: AnalysisOutcome): void;
  fail(error: unknown): void;
  pause: (() => Promise<void>) | undefined;
  /** What the page's pause threw to give the models up, so the caller sees its own error. */
  gaveWay: unknown;
}

export class AnalysisThread {
  readonly #steps: ThreadSteps;
  /** The worker once its models are set up; null while the page runs the analysis itself. */
  #worker: WorkerPort | null = null;
  readonly #jobs = new Map<number, Job>();
  #lastId = 0;

  constructor(steps: ThreadSteps) {
    this.#steps = steps;
  }

  /** Whether the analyses go to the worker. */
  get inWorker(): boolean {
    return this.#worker !== null;
  }

  /**
   * Sets up the models in the analysis worker, or on the page when the worker cannot run them.
   * Settles once the set-up has ended, however it went; never rejects.
   */
  setUp(onFaceModelsReady: () => void): Promise<void> {
    let started: WorkerPort;
    try {
      started = this.#steps.startWorker();
    } catch (error) {
      console.info('analysis runs on the page:', error);
      return this.#steps.setUpHere(onFaceModelsReady);
    }
    return new Promise<void>((resolve) => {
      let settled = false;
      const onThePage = (reason: unknown) => {
        if (settled) return;
        settled = true;
        console.info('analysis runs on the page:', reason);
        started.terminate();
        resolve(this.#steps.setUpHere(onFaceModelsReady));
      };
      started.onmessage = ({ data: message }) => {
        if (message.kind === 'unavailable') onThePage(message.reason);
        else if (message.kind === 'face-models-ready') onFaceModelsReady();
        else if (message.kind === 'set-up') {
          settled = true;
          this.#worker = started;
          // For the benchmarks, on the page's own clock as before, and where the analysis runs.
          performance.mark(visionReadyMark, { detail: { where: 'worker' } });
          resolve();
        } else this.#answer(started, message);
      };
      started.onerror = (event) => {
        if (!settled) {
          onThePage(event.message || 'the worker did not start');
          return;
        }
        // A worker that died takes its analyses with it; the page takes over from here.
        console.error('analysis worker failed', event.message);
        this.#worker = null;
        started.terminate();
        for (const job of this.#jobs.values()) job.fail(new Error('the analysis stopped'));
        this.#jobs.clear();
        void this.#steps.setUpHere(() => {});
      };
      started.postMessage({ kind: 'set-up' }, []);
    });
  }

  /**
   * `analyzePhoto` wherever the models are: the worker analyses a copy of the picture, which it
   * closes; `image` comes back in the result, still the caller's. `pause`, when given, is asked at
   * each pause between model calls and may throw to give the models up.
   */
  async analyze(image: PhotoImage, output: OutputSize, rule: HeadRule, pause?: () => Promise<void>): Promise<AnalysisResult> {
    const to = this.#worker;
    if (to === null) return this.#steps.analyzeHere(image, output, rule, pause);
    const picture = await this.#steps.copy(image.picture);
    const id = ++this.#lastId;
    return new Promise<AnalysisResult>((resolve, reject) => {
      this.#jobs.set(id, { finish: (outcome) => resolve({ ...outcome, image }), fail: reject, pause, gaveWay: null });
      // Plain copies: the settings' records may be reactive proxies, which cannot be cloned.
      const plainRule: HeadRule = {
        headShare: rule.headShare,
        crownMargin: rule.crownMargin,
        ...(rule.levelEyes === undefined ? {} : { levelEyes: rule.levelEyes }),
      };
      const plainOutput = { width: output.width, height: output.height };
      to.postMessage(
        { kind: 'analyze', id, picture, width: image.width, height: image.height, output: plainOutput, rule: plainRule, pausing: pause !== undefined },
        [picture],
      );
    });
  }

  #answer(to: WorkerPort, message: FromAnalysisWorker): void {
    if (message.kind !== 'pause' && message.kind !== 'analysed' && message.kind !== 'failed') return;
    const job = this.#jobs.get(message.id);
    if (job === undefined) return;
    if (message.kind === 'pause') {
      const pause = job.pause ?? (async () => {});
      pause().then(
        () => to.postMessage({ kind: 'resume', id: message.id, giveWay: false }, []),
        (error: unknown) => {
          job.gaveWay = error;
          to.postMessage({ kind: 'resume', id: message.id, giveWay: true }, []);
        },
      );
      return;
    }
    this.#jobs.delete(message.id);
    if (message.kind === 'analysed') job.finish(message.outcome);
    else job.fail(message.gaveWay && job.gaveWay !== null ? job.gaveWay : new Error(message.message));
  }
}

const pageThread = new AnalysisThread({
  startWorker: () => new Worker(new URL('./analysisWorker.ts', import.meta.url), { name: 'analysis' }) as unknown as WorkerPort,
  setUpHere: setUpVision,
  analyzeHere: (image, output, rule, pause) => analyzePhoto(image, output, undefined, rule, pause),
  copy: (picture) => createImageBitmap(picture),
});

/** Sets up the page's analysis; see `AnalysisThread.setUp`. */
export const setUpAnalysis = (onFaceModelsReady: () => void): Promise<void> => pageThread.setUp(onFaceModelsReady);

/** Analyses a photo wherever the page's models are; see `AnalysisThread.analyze`. */
export const analyzeOnDevice = (image: PhotoImage, output: OutputSize, rule: HeadRule, pause?: () => Promise<void>): Promise<AnalysisResult> =>
  pageThread.analyze(image, output, rule, pause);
