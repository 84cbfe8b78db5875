import { describe, expect, it } from 'vitest';
import { PhotoLeft, PreparationSlots } from './preparationSlots';

/** A task the test finishes by hand, recording when it started. */
function manualTask(started: string[], name: string) {
  let finish!: (value: string) => void;
  let fail!: (error: Error) => void;
  const task = () => {
    started.push(name);
    return new Promise<string>((resolve, reject) => ((finish = resolve), (fail = reject)));
  };
  return { task, finish: (value = name) => finish(value), fail: (error: Error) => fail(error) };
}

describe('preparation slots', () => {
  it('runs two at once, then the waiting ones still wanted in turn, and drops the rest unrun', async () => {
    const slots = new PreparationSlots(2);
    const started: string[] = [];
    const wanted = new Set(['a', 'b', 'c', 'd', 'e']);
    const tasks = Object.fromEntries(['a', 'b', 'c', 'd', 'e'].map((name) => [name, manualTask(started, name)]));
    const results = Object.fromEntries(
      Object.entries(tasks).map(([name, { task }]) => [name, slots.run(task, () => wanted.has(name)).catch((error) => error)]),
    );
    expect(started).toEqual(['a', 'b']);

    // The user moves on: c and d are passed over before their turn.
    wanted.delete('c');
    wanted.delete('d');
    tasks.a.finish();
    await results.a;
    await Promise.resolve();
    expect(started).toEqual(['a', 'b', 'e']);
    expect(await results.c).toBeInstanceOf(PhotoLeft);
    expect(await results.d).toBeInstanceOf(PhotoLeft);

    // A failure frees its slot as well.
    tasks.b.fail(new Error('damaged'));
    expect((await results.b).message).toBe('damaged');
    const late = manualTask(started, 'f');
    const lateResult = slots.run(late.task, () => true);
    await Promise.resolve();
    expect(started).toEqual(['a', 'b', 'e', 'f']);
    tasks.e.finish();
    late.finish();
    expect([await results.e, await lateResult]).toEqual(['e', 'f']);
  });

  it('takes a task that throws at once as a failure and goes on', async () => {
    const slots = new PreparationSlots(1);
    const failing = slots.run(() => {
      throw new Error('no such photo');
    }, () => true);
    await expect(failing).rejects.toThrow('no such photo');
    await expect(slots.run(async () => 'next', () => true)).resolves.toBe('next');
  });
});
