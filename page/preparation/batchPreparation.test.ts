import { describe, expect, it, vi } from 'vitest';
import type { AnalysisResult, PhotoImage } from '../analysis/types';
import { waitingProposals, type PhotoProposal } from '../batch/proposals';
import type { BackgroundSteps } from './backgroundPreparation';
import { BatchPreparation } from './batchPreparation';
import type { PhotoCache } from './photoCache';
import { PhotoLeft } from './preparationSlots';

vi.mock('../analysis/analyzePhoto', () => ({ analyzePhoto: vi.fn(), maxAnalysisSide: 1024 }));
vi.mock('./photoPicture', () => ({ openPhoto: vi.fn() }));

/** A preparation whose background never gets its models, so only the foreground's records show. */
function setUp() {
  const page = {
    proposals: waitingProposals(3),
    output: { width: 600, height: 800 },
    rule: { headShare: 0.6, crownMargin: 0.08 },
  };
  const cache = { generation: 0, has: () => false, underWay: 0 } as unknown as PhotoCache & { generation: number };
  const steps: BackgroundSteps = {
    open: vi.fn(),
    analyze: vi.fn(),
    thumbnail: vi.fn(),
    revoke: vi.fn(),
    modelsSetUp: () => new Promise(() => {}),
    wait: vi.fn(),
    nextTask: vi.fn(),
    now: () => 0,
  };
  const preparation = new BatchPreparation(
    {
      proposals: () => page.proposals,
      setProposals: (proposals) => (page.proposals = proposals),
      path: (index) => `/in/${index}.jpg`,
      currentIndex: () => 0,
      imageOnScreen: () => null,
      saving: () => false,
      output: () => page.output,
      headRule: () => page.rule,
      modelsSetUp: steps.modelsSetUp,
    },
    cache,
    steps,
    { make: async () => 'blob:t', revoke: vi.fn() },
  );
  const result = (x: number): AnalysisResult => ({
    image: { picture: {}, width: 300, height: 400 } as PhotoImage,
    crop: { x, y: 0, width: 30, height: 40 },
    faceFound: true,
    faces: null,
    facts: null,
    checks: [],
    doubts: [],
  });
  const kinds = () => page.proposals.map((proposal: PhotoProposal) => proposal.kind);
  return { page, cache, preparation, result, kinds };
}

describe("the batch's preparation for the page", () => {
  it("records the foreground's analyses and failures, but not a photo left unprepared or one of an earlier batch", async () => {
    const { cache, preparation, result, kinds, page } = setUp();
    preparation.startBatch(3);
    await preparation.followForeground(0, Promise.resolve(result(5)));
    await preparation.followForeground(1, Promise.reject(new PhotoLeft())).catch(() => {});
    await preparation.followForeground(2, Promise.reject(new Error('not a JPEG or PNG picture'))).catch(() => {});
    expect(kinds()).toEqual(['prepared', 'waiting', 'failed']);
    expect(page.proposals[0]).toMatchObject({ crop: { x: 5 } });

    let finish!: (value: AnalysisResult) => void;
    const late = preparation.followForeground(1, new Promise((done) => (finish = done)));
    cache.generation += 1;
    preparation.startBatch(3);
    finish(result(7));
    await late;
    expect(kinds()).toEqual(['waiting', 'waiting', 'waiting']);
  });

  it.each([
    ['keeps the proposals for settings that leave the framing', { width: 600, height: 800 }, { headShare: 0.6, crownMargin: 0.08 }, ['prepared', 'prepared'], true],
    ["keeps only the person's crop for a new head rule", { width: 600, height: 800 }, { headShare: 0.7, crownMargin: 0.1 }, ['prepared', 'waiting'], false],
    ['drops every proposal for a new aspect', { width: 400, height: 400 }, { headShare: 0.6, crownMargin: 0.08 }, ['waiting', 'waiting'], false],
  ])('%s', async (_, output, rule, expected, untouched) => {
    const { page, preparation, result, kinds } = setUp();
    preparation.startBatch(2);
    await preparation.followForeground(0, Promise.resolve(result(1)));
    await preparation.followForeground(1, Promise.resolve(result(2)));
    page.proposals = page.proposals.map((proposal, index) => (index === 0 && proposal.kind === 'prepared' ? { ...proposal, cropChanged: true } : proposal));
    const before = page.proposals;
    page.output = output;
    page.rule = rule;
    preparation.settingsSaved();
    expect(kinds()).toEqual(expected);
    expect(page.proposals === before).toBe(untouched);
  });
});
