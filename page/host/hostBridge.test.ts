import { afterEach, describe, expect, it, vi } from 'vitest';
import { HostError, megabytes, readFile } from './hostBridge';

/** A body that hands over `chunks` pieces of `size` bytes and records whether the reader let go. */
function chunkedBody(chunks: number, size: number) {
  const seen = { sent: 0, cancelled: false };
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (seen.sent === chunks) return controller.close();
      seen.sent += 1;
      controller.enqueue(new Uint8Array(size).fill(seen.sent));
    },
    cancel() {
      seen.cancelled = true;
    },
  });
  return { body, seen };
}

function answer(response: Response) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => response);
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

const sentArguments = (fetch: ReturnType<typeof answer>) => JSON.parse(String(fetch.mock.calls[0][1].body));

describe('readFile', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['without a limit', {}, { path: '/r.csv' }],
    ['with a limit', { maxBytes: 8_000_000 }, { path: '/r.csv', maxBytes: 8_000_000 }],
  ])('asks the host for the file %s', async (_, options, expected) => {
    const fetch = answer(new Response(new Uint8Array([1, 2, 3])));
    expect([...(await readFile('/r.csv', options))]).toEqual([1, 2, 3]);
    expect(sentArguments(fetch)).toEqual(expected);
  });

  it("passes on the host's refusal of a file over the limit, with its code", async () => {
    answer(new Response('it is 200 MB; the largest accepted is 8 MB', { status: 413, headers: { 'X-Error-Code': 'FILE_TOO_LARGE' } }));
    const refusal = readFile('/big.csv', { maxBytes: 8_000_000 });
    await expect(refusal).rejects.toBeInstanceOf(HostError);
    await expect(refusal).rejects.toMatchObject({ code: 'FILE_TOO_LARGE', message: 'it is 200 MB; the largest accepted is 8 MB' });
  });

  it.each([
    // chunks of 1000 bytes, limit, kept whole
    [8, 8000, true],
    [9, 8000, false],
    [200, 8000, false],
    [20_000, 8000, false],
  ])('reads %i pieces of 1000 bytes against a limit of %i: whole %s, else stops at the limit', async (chunks, maxBytes, whole) => {
    const { body, seen } = chunkedBody(chunks, 1000);
    answer(new Response(body));
    const read = readFile('/r.csv', { maxBytes });
    if (whole) {
      const bytes = await read;
      expect(bytes.byteLength).toBe(chunks * 1000);
      expect([bytes[0], bytes[999], bytes[1000], bytes.at(-1)]).toEqual([1, 1, 2, chunks]);
      return;
    }
    await expect(read).rejects.toMatchObject({ code: 'FILE_TOO_LARGE', message: 'it is more than 0.008 MB; the largest accepted is 0.008 MB' });
    // The stream may have been asked for one piece ahead; nothing after that, and it is let go.
    expect(seen.sent).toBeLessThanOrEqual(maxBytes / 1000 + 2);
    expect(seen.cancelled).toBe(seen.sent < chunks);
  });
});

describe('megabytes', () => {
  it.each([
    [8_000_000, '8 MB'],
    [200_000_000, '200 MB'],
    [1_500_000, '1.5 MB'],
    [12_345_678, '12.3 MB'],
    [500_000, '0.5 MB'],
  ])('says %i bytes as %s', (bytes, text) => {
    expect(megabytes(bytes)).toBe(text);
  });
});
