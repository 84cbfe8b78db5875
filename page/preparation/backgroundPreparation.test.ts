import { describe, expect, it, vi } from 'vitest';
import type { AnalysisResult, PhotoImage } from '../analysis/types';
import { waitingProposals, withProposal, type PhotoProposal } from '../batch/proposals';
import { HostError } from '../host/hostBridge';
import { busyRecheck, noActivity, quietSpell, type Activity } from './backgroundPause';
import { BackgroundPreparation, foregroundRecheck, type BackgroundSteps } from './backgroundPreparation';

vi.mock('../analysis/analyzePhoto', () => ({ analyzePhoto: vi.fn(), maxAnalysisSide: 1024 }));
vi.mock('./photoPicture', () => ({ openPhoto: vi.fn() }));

const pathOf = (index: number) => `/in/${index}.jpg`;
const indexOf = (path: string) => Number(/(\d+)\.jpg$/.exec(path)![1]);

/**
 * A batch of photos, a page around it, and steps that log what they do. Waiting moves a clock of
 * its own, so the pauses are seen without real time passing; `hold` keeps a photo's analysis
 * until the test lets it go.
 */
function setUp(count: number, { current = 0, foreground = [] as number[], modelsSetUp = Promise.resolve() } = {}) {
  const log: string[] = [];
  const closed: number[] = [];
  const revoked: string[] = [];
  let clock = 1000;
  const page = {
    proposals: waitingProposals(count),
    current,
    foreground: new Set(foreground),
    activity: { ...noActivity } as Activity,
    /** Runs at each wait, so a test can change the page while the background waits. */
    onWait: (_ms: number) => {},
    /** Runs at each pause between model calls. */
    onNextTask: () => {},
  };
  const failing = new Map<number, Error>();
  const held = new Map<number, { promise: Promise<void>; release: () => void }>();
  const hold = (index: number) => {
    let release!: () => void;
    const promise = new Promise<void>((done) => (release = done));
    held.set(index, { promise, release });
    return release;
  };
  const steps: BackgroundSteps = {
    open: async (path) => {
      const index = indexOf(path);
      log.push(`open ${index}`);
      await Promise.resolve();
      const error = failing.get(index);
      if (error) throw error;
      // Each picture knows its photo, so the analysis can say which photo it analysed.
      return { index, picture: { close: () => closed.push(index) }, width: 400, height: 300 } as unknown as PhotoImage;
    },
    // Two model calls with a pause between them, as an analysis makes.
    analyze: async (image, output, rule, pause) => {
      const index = (image as unknown as { index: number }).index;
      log.push(`analyse ${index}`);
      await held.get(index)?.promise;
      await pause();
      log.push(`analysed ${index}`);
      const crop = { x: index, y: 0, width: 3 * output.width, height: 4 * rule.headShare };
      return { image, crop, faceFound: true, faces: null, facts: null, checks: [], doubts: [] } as AnalysisResult;
    },
    thumbnail: async (_image, crop) => `blob:${crop.x}`,
    revoke: (url) => revoked.push(url),
    modelsSetUp: () => modelsSetUp,
    wait: async (ms) => {
      log.push(`wait ${ms}`);
      clock += ms;
      page.onWait(ms);
      await Promise.resolve();
    },
    nextTask: async () => {
      page.onNextTask();
    },
    now: () => clock,
  };
  const background = new BackgroundPreparation(
    {
      proposals: () => page.proposals,
      path: pathOf,
      currentIndex: () => page.current,
      isForeground: (index) => page.foreground.has(index),
      activity: () => page.activity,
      output: () => ({ width: 600, height: 800 }),
      headRule: () => ({ headShare: 0.6, crownMargin: 0.08 }),
      record: (index, proposal) => {
        log.push(`record ${index} ${proposal.kind}`);
        page.proposals = withProposal(page.proposals, index, proposal);
      },
    },
    steps,
  );
  const finished = () => vi.waitFor(() => expect(background.running).toBe(false));
  const kinds = () => page.proposals.map((proposal) => proposal.kind);
  return { background, page, log, closed, revoked, failing, hold, finished, kinds, now: () => clock };
}

const preparedBy = (proposal: PhotoProposal) => (proposal.kind === 'prepared' ? proposal : null);

describe('preparing the batch in the background', () => {
  it("goes through the photos after the foreground's, then round from the start, each picture closed once done", async () => {
    const { background, page, log, closed, finished, kinds } = setUp(6, { current: 2, foreground: [2, 3] });
    page.onWait = () => {
      // The foreground finishes its own two meanwhile.
      for (const index of [2, 3]) page.proposals = withProposal(page.proposals, index, { kind: 'failed', reason: 'x' });
    };
    background.restart();
    await finished();
    expect(log.filter((line) => line.startsWith('analysed'))).toEqual(['analysed 4', 'analysed 5', 'analysed 0', 'analysed 1']);
    expect(log).toContain(`wait ${foregroundRecheck}`);
    expect(kinds()).toEqual(['prepared', 'prepared', 'failed', 'failed', 'prepared', 'prepared']);
    expect(preparedBy(page.proposals[4])).toMatchObject({ crop: { x: 4 }, cropChanged: false, thumbnail: 'blob:4', photoWidth: 400, photoHeight: 300 });
    expect(closed.sort()).toEqual([0, 1, 4, 5]);
  });

  it("opens the next photo while the one before is analysed", async () => {
    const { background, log, finished } = setUp(3);
    background.restart();
    await finished();
    expect(log.slice(0, 4)).toEqual(['open 0', 'open 1', 'analyse 0', 'analysed 0']);
    // The open begun ahead is the one used: each photo is opened once.
    expect(log.filter((line) => line.startsWith('open'))).toEqual(['open 0', 'open 1', 'open 2']);
  });

  it('opens nothing ahead while the person has been near lately', async () => {
    const { background, page, log, finished, now } = setUp(2);
    page.activity = { ...noActivity, lastShownAt: now() - quietSpell };
    background.restart();
    await finished();
    expect(log.filter((line) => !line.startsWith('wait'))).toEqual([
      'open 0',
      'analyse 0',
      'analysed 0',
      'record 0 prepared',
      'open 1',
      'analyse 1',
      'analysed 1',
      'record 1 prepared',
    ]);
  });

  it('waits out a quiet spell after a key and a photo shown, and holds off while the foreground prepares or saves', async () => {
    const { background, page, log, finished, now } = setUp(1);
    page.activity = { ...noActivity, lastInputAt: now() - 100, foregroundPreparing: true };
    let waits = 0;
    page.onWait = () => {
      waits += 1;
      if (waits === 2) page.activity = { ...page.activity, foregroundPreparing: false, saving: true };
      if (waits === 3) page.activity = { ...page.activity, saving: false, lastShownAt: now() - 50 };
    };
    background.restart();
    await finished();
    expect(log).toEqual([
      `wait ${quietSpell - 100}`,
      `wait ${busyRecheck}`,
      `wait ${busyRecheck}`,
      `wait ${quietSpell - 50}`,
      'open 0',
      'analyse 0',
      'analysed 0',
      'record 0 prepared',
    ]);
  });

  it('gives the models up at its next pause once a key is pressed, and goes on with the same picture once quiet', async () => {
    const { background, page, log, finished, now, kinds } = setUp(1);
    let pauses = 0;
    page.onNextTask = () => {
      pauses += 1;
      if (pauses === 1) page.activity = { ...page.activity, lastInputAt: now() };
    };
    background.restart();
    await finished();
    expect(log).toEqual(['open 0', 'analyse 0', `wait ${quietSpell}`, 'analyse 0', 'analysed 0', 'record 0 prepared']);
    expect(kinds()).toEqual(['prepared']);
  });

  it('gives the models up for good when the foreground recorded the photo meanwhile', async () => {
    const { background, page, log, finished, closed } = setUp(1);
    page.onNextTask = () => {
      page.proposals = withProposal(page.proposals, 0, { kind: 'failed', reason: 'shown and failed' });
    };
    background.restart();
    await finished();
    expect(log).toEqual(['open 0', 'analyse 0']);
    expect(closed).toEqual([0]);
  });

  it('records a photo that cannot be opened as failed, with its reason, and goes on', async () => {
    const { background, page, failing, finished, kinds, closed } = setUp(3);
    failing.set(1, new HostError('previewPhoto', 'not a JPEG or PNG picture', 'NOT_A_PICTURE'));
    background.restart();
    await finished();
    expect(kinds()).toEqual(['prepared', 'failed', 'prepared']);
    expect(page.proposals[1]).toEqual({ kind: 'failed', reason: 'Could not open this photo: not a JPEG or PNG picture' });
    expect(closed.sort()).toEqual([0, 2]);
  });

  it('records nothing over a photo the foreground recorded meanwhile, and closes its picture', async () => {
    const { background, page, log, hold, finished, closed, revoked } = setUp(2, { current: 1 });
    const release = hold(0);
    background.restart();
    await vi.waitFor(() => expect(log).toContain('analyse 0'));
    page.proposals = withProposal(page.proposals, 0, { kind: 'failed', reason: 'shown and failed' });
    release();
    await finished();
    expect(page.proposals[0]).toEqual({ kind: 'failed', reason: 'shown and failed' });
    expect(log).not.toContain('record 0 prepared');
    expect(closed).toContain(0);
    expect(revoked).toEqual([]);
  });

  it('throws away what a restart left under way and prepares the new batch, closing the picture opened ahead', async () => {
    const { background, page, log, hold, finished, closed } = setUp(3);
    const release = hold(0);
    background.restart();
    await vi.waitFor(() => expect(log).toContain('analyse 0'));
    // A new batch of two photos arrives while photo 0 of the old one is analysed, photo 1 opened ahead.
    page.proposals = waitingProposals(2);
    background.restart();
    await vi.waitFor(() => expect(closed).toContain(1));
    release();
    await finished();
    expect(log.filter((line) => line.startsWith('record'))).toEqual(['record 0 prepared', 'record 1 prepared']);
    // The old photo 0's analysis gave the models up at its next pause; the new one was opened and analysed anew.
    expect(log.filter((line) => line === 'open 0')).toHaveLength(2);
    expect(log.filter((line) => line === 'analyse 0')).toHaveLength(2);
    expect(log.filter((line) => line === 'analysed 0')).toHaveLength(1);
    expect(page.proposals.map((proposal) => proposal.kind)).toEqual(['prepared', 'prepared']);
  });

  it('takes a photo the foreground let go unprepared once it is no longer in hand', async () => {
    const { background, page, log, finished, kinds } = setUp(2, { current: 0, foreground: [0, 1] });
    page.proposals = withProposal(page.proposals, 0, { kind: 'failed', reason: 'x' });
    page.onWait = () => page.foreground.delete(1);
    background.restart();
    await finished();
    expect(log).toEqual([`wait ${foregroundRecheck}`, 'open 1', 'analyse 1', 'analysed 1', 'record 1 prepared']);
    expect(kinds()).toEqual(['failed', 'prepared']);
  });

  it('waits for the models before it opens anything', async () => {
    let modelsReady!: () => void;
    const modelsSetUp = new Promise<void>((done) => (modelsReady = done));
    const { background, log, finished } = setUp(1, { modelsSetUp });
    background.restart();
    await new Promise((done) => setTimeout(done, 20));
    expect([log, background.running]).toEqual([[], true]);
    modelsReady();
    await finished();
    expect(log[0]).toBe('open 0');
  });
});
