import { describe, expect, it, vi } from 'vitest';
import { AnalysisThread, type ThreadSteps, type WorkerPort } from './analysisThread';
import type { FromAnalysisWorker, ToAnalysisWorker } from './analysisMessages';
import type { AnalysisResult, PhotoImage } from '../analysis/types';

class FakeWorker implements WorkerPort {
  sent: { message: ToAnalysisWorker; transfer: Transferable[] }[] = [];
  onmessage: ((event: MessageEvent<FromAnalysisWorker>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;
  postMessage(message: ToAnalysisWorker, transfer: Transferable[]) {
    this.sent.push({ message, transfer });
  }
  terminate() {
    this.terminated = true;
  }
  say(message: FromAnalysisWorker) {
    this.onmessage?.({ data: message } as MessageEvent<FromAnalysisWorker>);
  }
  fail(message: string) {
    this.onerror?.({ message } as ErrorEvent);
  }
  lastAnalysis() {
    const analyses = this.sent.map((sent) => sent).filter((sent) => sent.message.kind === 'analyze');
    return analyses[analyses.length - 1];
  }
}

const picture = { width: 40, height: 30, close: vi.fn() } as unknown as ImageBitmap;
const copyOfPicture = { width: 40, height: 30, close: vi.fn(), copy: true } as unknown as ImageBitmap;
const image: PhotoImage = { picture, width: 400, height: 300 };
const rule = { headShare: 0.6, crownMargin: 0.08 };
const output = { width: 600, height: 800 };
const outcome = { crop: { x: 1, y: 2, width: 30, height: 40 }, faceFound: true, faces: null, facts: null, checks: [], doubts: [] };

function thread(worker: FakeWorker | (() => never)) {
  const here = { image, ...outcome, crop: { x: 0, y: 0, width: 3, height: 4 } } as AnalysisResult;
  const steps: ThreadSteps = {
    startWorker: typeof worker === 'function' ? worker : () => worker,
    setUpHere: vi.fn(async (ready: () => void) => ready()),
    analyzeHere: vi.fn(async () => here),
    copy: vi.fn(async () => copyOfPicture),
  };
  return { analysis: new AnalysisThread(steps), steps, here };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('the analysis thread', () => {
  it.each<[string, (worker: FakeWorker) => void]>([
    ['says it has no WebGL', (worker) => worker.say({ kind: 'unavailable', reason: 'no WebGL2 in a worker' })],
    ['fails to load', (worker) => worker.fail('refused')],
  ])('sets up and analyses on the page when the worker %s', async (_case, failing) => {
    const worker = new FakeWorker();
    const { analysis, steps, here } = thread(worker);
    const ready = vi.fn();
    const setUp = analysis.setUp(ready);
    expect(worker.sent[0].message).toEqual({ kind: 'set-up' });
    failing(worker);
    await setUp;
    expect(worker.terminated).toBe(true);
    expect(ready).toHaveBeenCalledOnce();
    expect(analysis.inWorker).toBe(false);
    await expect(analysis.analyze(image, output, rule)).resolves.toBe(here);
    expect(steps.analyzeHere).toHaveBeenCalledWith(image, output, rule, undefined);
  });

  it('sets up on the page when no worker can be made', async () => {
    const { analysis, steps } = thread(() => {
      throw new Error('no workers here');
    });
    await analysis.setUp(() => {});
    expect(steps.setUpHere).toHaveBeenCalledOnce();
    expect(analysis.inWorker).toBe(false);
  });

  it('hands the worker a copy of the picture and gives the caller its own image back with the result', async () => {
    const worker = new FakeWorker();
    const { analysis, steps } = thread(worker);
    const ready = vi.fn();
    const setUp = analysis.setUp(ready);
    worker.say({ kind: 'face-models-ready' });
    expect(ready).toHaveBeenCalledOnce();
    worker.say({ kind: 'set-up' });
    await setUp;
    expect(steps.setUpHere).not.toHaveBeenCalled();

    const result = analysis.analyze(image, output, { ...rule, levelEyes: true });
    await settle();
    const sent = worker.lastAnalysis();
    expect(sent.message).toMatchObject({ picture: copyOfPicture, width: 400, height: 300, output, rule: { ...rule, levelEyes: true }, pausing: false });
    expect(sent.transfer).toEqual([copyOfPicture]);
    const id = (sent.message as { id: number }).id;
    worker.say({ kind: 'analysed', id, outcome });
    await expect(result).resolves.toEqual({ ...outcome, image });
    expect(picture.close).not.toHaveBeenCalled();
  });

  it('asks the caller at each pause, and rejects with the caller\'s own error when it gave the models up', async () => {
    const worker = new FakeWorker();
    const { analysis } = thread(worker);
    const setUp = analysis.setUp(() => {});
    worker.say({ kind: 'set-up' });
    await setUp;

    class GaveWay extends Error {}
    const gaveWay = new GaveWay();
    const pause = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(gaveWay);
    const result = analysis.analyze(image, output, rule, pause);
    result.catch(() => {});
    await settle();
    const id = (worker.lastAnalysis().message as { id: number; pausing: boolean }).id;
    expect(worker.lastAnalysis().message).toMatchObject({ pausing: true });
    worker.say({ kind: 'pause', id });
    await settle();
    worker.say({ kind: 'pause', id });
    await settle();
    expect(worker.sent.filter((sent) => sent.message.kind === 'resume').map((sent) => sent.message)).toEqual([
      { kind: 'resume', id, giveWay: false },
      { kind: 'resume', id, giveWay: true },
    ]);
    worker.say({ kind: 'failed', id, message: 'gave way', gaveWay: true });
    await expect(result).rejects.toBe(gaveWay);

    const failing = analysis.analyze(image, output, rule);
    await settle();
    worker.say({ kind: 'failed', id: (worker.lastAnalysis().message as { id: number }).id, message: 'out of memory', gaveWay: false });
    await expect(failing).rejects.toThrow('out of memory');
  });

  it('fails the analyses under way when the worker dies, and analyses on the page from then on', async () => {
    const worker = new FakeWorker();
    const { analysis, steps, here } = thread(worker);
    const setUp = analysis.setUp(() => {});
    worker.say({ kind: 'set-up' });
    await setUp;
    const underWay = analysis.analyze(image, output, rule);
    await settle();
    worker.fail('crashed');
    await expect(underWay).rejects.toThrow('the analysis stopped');
    expect(steps.setUpHere).toHaveBeenCalledOnce();
    await expect(analysis.analyze(image, output, rule)).resolves.toBe(here);
  });
});
