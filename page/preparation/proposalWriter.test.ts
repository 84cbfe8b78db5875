import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AnalysisResult, CropRect, PhotoImage } from '../analysis/types';
import { waitingProposals, type PhotoProposal, type PreparedProposal } from '../batch/proposals';
import { cropSettleTime, ProposalWriter } from './proposalWriter';

const analysed = { x: 10, y: 20, width: 300, height: 400 };

function resultOf(image: PhotoImage, crop: CropRect = analysed): AnalysisResult {
  return { image, crop, faceFound: true, faces: null, facts: null, checks: [], doubts: [] };
}

/** A writer over a plain list of proposals, whose thumbnails are numbered and settle when the test says. */
function setUp(count = 3) {
  const page = { proposals: waitingProposals(count), onScreen: null as PhotoImage | null };
  const drawn: string[] = [];
  const revoked: string[] = [];
  const encodings: (() => void)[] = [];
  const writer = new ProposalWriter(
    {
      proposals: () => page.proposals,
      setProposals: (proposals) => (page.proposals = proposals),
      aspect: () => 0.75,
      isOnScreen: (image) => image === page.onScreen,
    },
    {
      make: (image, crop) => {
        const url = `blob:${drawn.length + 1}`;
        drawn.push(`${(image as unknown as { label: string }).label} ${crop.x},${crop.y}`);
        return new Promise((resolve) => encodings.push(() => resolve(url)));
      },
      revoke: (url) => revoked.push(url),
    },
  );
  const encode = async () => {
    encodings.splice(0).forEach((finish) => finish());
    await Promise.resolve();
    await Promise.resolve();
  };
  const image = (label: string) => ({ label, width: 1000, height: 800 }) as unknown as PhotoImage;
  const at = (index: number) => page.proposals[index] as PreparedProposal;
  return { page, writer, drawn, revoked, encode, image, at };
}

afterEach(() => vi.useRealTimers());

describe("the proposals' writer", () => {
  it("records the foreground's analysis at once and its thumbnail once encoded, keeping the person's crop", async () => {
    const { page, writer, drawn, encode, image, at } = setUp();
    writer.recordAnalysis(1, resultOf(image('photo 1')));
    expect(at(1)).toMatchObject({ kind: 'prepared', crop: analysed, cropChanged: false, thumbnail: null });
    expect(drawn).toEqual(['photo 1 10,20']);
    await encode();
    expect(at(1).thumbnail).toBe('blob:1');

    const own = { ...analysed, x: 40 };
    page.proposals = page.proposals.map((proposal, index) => (index === 1 ? { ...at(1), crop: own, cropChanged: true } : proposal));
    writer.recordAnalysis(1, resultOf(image('photo 1 again'), { ...analysed, x: 11 }));
    expect(at(1)).toMatchObject({ crop: own, cropChanged: true });
    expect(drawn.at(-1)).toBe('photo 1 again 40,20');
  });

  it('lets go of a thumbnail whose crop or batch moved on before it was encoded, and of each one replaced', async () => {
    const { page, writer, revoked, encode, image, at } = setUp();
    writer.recordAnalysis(0, resultOf(image('photo 0')));
    writer.recordAnalysis(1, resultOf(image('photo 1')));
    writer.replaceAll(waitingProposals(3));
    writer.recordAnalysis(1, resultOf(image('new photo 1')));
    await encode();
    // Photo 0's and the old photo 1's thumbnails came for a batch that is gone.
    expect(revoked).toEqual(['blob:1', 'blob:2']);
    expect(at(1).thumbnail).toBe('blob:3');
    writer.recordAnalysis(1, resultOf(image('photo 1 shown again')));
    expect([at(1).thumbnail, revoked]).toEqual(['blob:3', ['blob:1', 'blob:2']]);
    await encode();
    expect([at(1).thumbnail, revoked]).toEqual(['blob:4', ['blob:1', 'blob:2', 'blob:3']]);
    writer.replaceAll(waitingProposals(1));
    expect(revoked.at(-1)).toBe('blob:4');
    expect(page.proposals).toEqual(waitingProposals(1));
  });

  it('records a failure with its reason', () => {
    const { writer, page } = setUp(2);
    writer.recordFailure(1, new Error('cannot open /in/b.jpg: No such file or directory'));
    expect(page.proposals[1]).toEqual({ kind: 'failed', reason: 'Could not open this photo: the file is gone' });
  });

  it('records the crop on screen at each change and draws its thumbnail once the crop rests', async () => {
    vi.useFakeTimers();
    const { page, writer, drawn, encode, image, at } = setUp();
    const shown = image('photo 2');
    page.onScreen = shown;
    writer.recordAnalysis(2, resultOf(shown));
    await encode();
    for (const x of [11, 12, 13]) {
      writer.cropOnScreen(2, { ...analysed, x }, analysed, shown);
      expect(at(2)).toMatchObject({ crop: { x }, cropChanged: true, thumbnail: 'blob:1' });
      vi.advanceTimersByTime(cropSettleTime - 1);
    }
    expect(drawn).toEqual(['photo 2 10,20']);
    vi.advanceTimersByTime(1);
    expect(drawn).toEqual(['photo 2 10,20', 'photo 2 13,20']);
    await encode();
    expect(at(2).thumbnail).toBe('blob:2');
    // R: the analysis's crop is back, and no longer the person's.
    writer.cropOnScreen(2, analysed, analysed, shown);
    expect(at(2)).toMatchObject({ crop: analysed, cropChanged: false });
  });

  it('draws a crop still settling when its photo is about to leave the screen, and none of a picture gone', () => {
    vi.useFakeTimers();
    const { page, writer, drawn, image } = setUp();
    const shown = image('photo 0');
    page.onScreen = shown;
    writer.recordAnalysis(0, resultOf(shown));
    writer.cropOnScreen(0, { ...analysed, y: 30 }, analysed, shown);
    writer.flush();
    expect(drawn).toEqual(['photo 0 10,20', 'photo 0 10,30']);
    vi.advanceTimersByTime(cropSettleTime);
    expect(drawn).toHaveLength(2);

    writer.cropOnScreen(0, { ...analysed, y: 40 }, analysed, shown);
    page.onScreen = null;
    vi.advanceTimersByTime(cropSettleTime);
    expect(drawn).toHaveLength(2);
  });
});
