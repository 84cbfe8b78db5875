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

  it('pauses past the timers already queued, not just past promises', async () => {
    const log: string[] = [];
    setTimeout(() => log.push('queued timer'), 0);
    await nextTask();
    log.push('after the pause');
    expect(log).toEqual(['queued timer', 'after the pause']);
  });

  it('starts a holder in a task of its own', async () => {
    const log: string[] = [];
    const turns = new ModelTurns();
    setTimeout(() => log.push('queued timer'), 0);
    await turns.take(async () => void log.push('holder'));
    expect(log).toEqual(['queued timer', 'holder']);
  });

  it("pauses a holder with its own pause, which may give the models up to the next holder", async () => {
    const turns = new ModelTurns();
    const log: string[] = [];
    let giveUp = false;
    const ownPause = async () => {
      await nextTask();
      if (giveUp) throw new Error('gave way');
    };
    const background = turns.take(async (pause) => {
      log.push('background first call');
      giveUp = true;
      await pause();
      log.push('background second call');
    }, ownPause);
    const foreground = turns.take(async () => void log.push('foreground'));
    const outcomes = await Promise.allSettled([background, foreground]);
    expect(log).toEqual(['background first call', 'foreground']);
    expect(outcomes.map((outcome) => outcome.status)).toEqual(['rejected', 'fulfilled']);
  });
});
