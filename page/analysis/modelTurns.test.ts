import { describe, expect, it } from 'vitest';
import { ModelTurns, nextTask } from './modelTurns';

describe('ModelTurns', () => {
  it('gives the models to one holder at a time, in order, also after a holder failed', async () => {
    const turns = new ModelTurns();
    const log: string[] = [];
    const holder = (name: string, fail = false) =>
      turns.take(async (pause) => {
        log.push(`${name} starts`);
        await pause();
        if (fail) throw new Error(`${name} failed`);
        log.push(`${name} ends`);
        return name;
      });
    const results = await Promise.allSettled([holder('first'), holder('second', true), holder('third')]);
    expect(log).toEqual(['first starts', 'first ends', 'second starts', 'third starts', 'third ends']);
    expect(results.map((result) => result.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
  });

  it('pauses past the events already queued, not just past promises', async () => {
    const log: string[] = [];
    const channel = new MessageChannel();
    channel.port1.onmessage = () => log.push('queued event');
    channel.port2.postMessage(null);
    await nextTask();
    log.push('after the pause');
    channel.port1.close();
    expect(log).toEqual(['queued event', 'after the pause']);
  });
});
