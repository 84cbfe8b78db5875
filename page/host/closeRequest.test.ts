import { afterEach, describe, expect, it, vi } from 'vitest';
import { answerCloseRequests } from './closeRequest';

afterEach(() => {
  vi.useRealTimers();
  globalThis.snipwellBeforeClose = undefined;
});

describe("the answer to the host's close question", () => {
  it('waits a moment for a late key press, then for the work under way, and lets a failure close too', async () => {
    vi.useFakeTimers();
    const order: string[] = [];
    let finish!: () => void;
    answerCloseRequests(
      () =>
        new Promise<void>((_, fail) => {
          order.push('asked');
          finish = () => fail(new Error('the write failed'));
        }),
      100,
    );
    let answered = false;
    const answer = globalThis.snipwellBeforeClose!().then(() => (answered = true));
    await vi.advanceTimersByTimeAsync(99);
    expect(order).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(order).toEqual(['asked']);
    expect(answered).toBe(false);
    finish();
    await answer;
    expect(answered).toBe(true);
  });
});
