import { describe, expect, it } from 'vitest';
import { runSaveAll, type SaveAllSteps } from './saveAllRun';
import type { SaveAllItem } from './saveAllPlan';
import type { WriteStep } from '../output/saving';

const items: SaveAllItem[] = ['1.jpg', '2.jpg', '3.jpg', '4.jpg', '5.jpg'].map((fileName, index) => ({
  index,
  fileName,
  crop: { x: index, y: 0, width: 30, height: 40 },
}));

interface Script {
  /** Files in the destination before the run. */
  existing?: string[];
  /** A file someone else makes just before the write of that name. */
  madeMeanwhile?: string;
  failRender?: string;
  failWrite?: string;
  /** The file written beside this one cannot be written. */
  failBeside?: string;
  /** Cancel is pressed while this file is written. */
  cancelDuring?: string;
}

/** A destination in memory, and a log of every step in the order it happened. */
function scripted(script: Script) {
  const files = new Map<string, string>((script.existing ?? []).map((name) => [`/out/${name}`, 'theirs']));
  const log: string[] = [];
  let cancel = false;
  let identity = 0;
  const steps: SaveAllSteps<Uint8Array, string> = {
    outputPath: async (fileName) => `/out/${fileName}`,
    isTaken: async (path) => files.has(path),
    render: async (item): Promise<WriteStep<Uint8Array>> => {
      log.push(`render ${item.fileName}`);
      if (item.fileName === script.failRender) return { ok: false, message: `Could not save ${item.fileName}: the photo file is gone`, taken: false };
      return { ok: true, value: new TextEncoder().encode(item.fileName) };
    },
    write: async (path, rendered) => {
      const name = path.slice('/out/'.length);
      if (name === script.madeMeanwhile) files.set(path, 'made meanwhile');
      if (name === script.cancelDuring) cancel = true;
      if (name === script.failWrite) return { ok: false, message: `Could not save ${name}: the disk is full`, taken: false };
      if (files.has(path)) return { ok: false, message: `Could not save ${name}: a file of that name is there`, taken: true };
      files.set(path, new TextDecoder().decode(rendered));
      log.push(`write ${name}`);
      return { ok: true, value: `identity ${++identity}` };
    },
    saved: (item, path, written) => {
      log.push(`saved ${item.index} ${path} ${written}`);
      return item.fileName === script.failBeside ? `Could not save ${item.fileName.replace('.jpg', ' sheet.jpg')}: the disk is full` : null;
    },
    taken: (item) => log.push(`taken ${item.index}`),
    progress: (done, total, item) => log.push(`progress ${done}/${total} ${item.fileName}`),
    cancelled: () => cancel,
  };
  const run = () => runSaveAll(items, steps, (fileName, error) => `Could not save ${fileName}: ${String(error)}`, 1);
  return { files, log, steps, run };
}

describe('a run of "Save all sure photos"', () => {
  it('writes every photo in order, each after the next one has started to render', async () => {
    const { files, log, run } = scripted({});
    expect(await run()).toEqual({ outcome: 'finished', written: 5, taken: 0, failure: null });
    expect([...files.values()]).toEqual(['1.jpg', '2.jpg', '3.jpg', '4.jpg', '5.jpg']);
    expect(log.slice(0, 6)).toEqual(['progress 0/5 1.jpg', 'render 1.jpg', 'render 2.jpg', 'write 1.jpg', 'saved 0 /out/1.jpg identity 1', 'progress 1/5 2.jpg']);
    expect(log.filter((line) => line.startsWith('render'))).toHaveLength(5);
  });

  it.each([
    ['already in the destination', { existing: ['2.jpg'] }],
    ['made by someone else between the look and the write', { madeMeanwhile: '2.jpg' }],
  ])('never writes over a name %s: the photo is taken and the run goes on', async (_case, script: Script) => {
    const { files, log, run } = scripted(script);
    expect(await run()).toEqual({ outcome: 'finished', written: 4, taken: 1, failure: null });
    expect(files.get('/out/2.jpg')).not.toBe('2.jpg');
    expect(log).toContain('taken 1');
    expect(log.filter((line) => line.startsWith('saved')).map((line) => line.split(' ')[1])).toEqual(['0', '2', '3', '4']);
  });

  it('stops after the file being written when cancelled, and writes no render made ahead', async () => {
    const { files, log, run } = scripted({ cancelDuring: '2.jpg' });
    expect(await run()).toEqual({ outcome: 'cancelled', written: 2, taken: 0, failure: null });
    expect([...files.keys()]).toEqual(['/out/1.jpg', '/out/2.jpg']);
    expect(log).toContain('render 3.jpg');
    expect(log.at(-1)).toBe('saved 1 /out/2.jpg identity 2');
  });

  it.each([
    ['a render', { failRender: '3.jpg' }, 'Could not save 3.jpg: the photo file is gone'],
    ['a write', { failWrite: '3.jpg' }, 'Could not save 3.jpg: the disk is full'],
  ])('stops at the first failure of %s, saying which file and why, the files before it kept', async (_case, script: Script, failure) => {
    const { files, log, run } = scripted(script);
    expect(await run()).toEqual({ outcome: 'failed', written: 2, taken: 0, failure });
    expect([...files.keys()]).toEqual(['/out/1.jpg', '/out/2.jpg']);
    expect(log.filter((line) => line.startsWith('saved'))).toHaveLength(2);
  });

  it('stops after a photo whose sheet could not be written, the photo counted as saved', async () => {
    const { files, run } = scripted({ failBeside: '3.jpg' });
    expect(await run()).toEqual({ outcome: 'failed', written: 3, taken: 0, failure: 'Could not save 3 sheet.jpg: the disk is full' });
    expect([...files.keys()]).toEqual(['/out/1.jpg', '/out/2.jpg', '/out/3.jpg']);
  });

  it('stops when the host cannot say where a file goes or whether it is there', async () => {
    const { steps } = scripted({});
    const failing = { ...steps, isTaken: async (path: string) => (path.endsWith('2.jpg') ? Promise.reject(new Error('bridge gone')) : false) };
    const end = await runSaveAll(items, failing, (fileName, error) => `Could not save ${fileName}: ${(error as Error).message}`);
    expect(end).toEqual({ outcome: 'failed', written: 1, taken: 0, failure: 'Could not save 2.jpg: bridge gone' });
  });

  it('finishes at once with nothing to write', async () => {
    const { steps } = scripted({});
    expect(await runSaveAll([], steps, () => '')).toEqual({ outcome: 'finished', written: 0, taken: 0, failure: null });
  });
});
