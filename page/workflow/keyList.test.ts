import { describe, expect, it } from 'vitest';
import { isKeysListKey, keySections } from './keyList';
import readme from '../../README.md?raw';

const plain = { key: '', code: '', ctrlKey: false, altKey: false, metaKey: false, shiftKey: false };

describe('the keys that open the list of keys', () => {
  it.each([
    ['F1', { key: 'F1', code: 'F1' }, true],
    ['Ctrl+? as the layout gives it', { key: '?', code: 'Slash', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+Shift+/ reported as the unshifted key', { key: '/', code: 'Slash', ctrlKey: true, shiftKey: true }, true],
    ['Ctrl+? on a layout where ? is elsewhere', { key: '?', code: 'Minus', ctrlKey: true, shiftKey: true }, true],
    ['a plain ?', { key: '?', code: 'Slash', shiftKey: true }, false],
    ['Ctrl+/ without Shift', { key: '/', code: 'Slash', ctrlKey: true }, false],
    ['Ctrl+F1', { key: 'F1', code: 'F1', ctrlKey: true }, false],
    ['Alt+F1, the desktop menu', { key: 'F1', code: 'F1', altKey: true }, false],
    ['S', { key: 's', code: 'KeyS' }, false],
  ])('%s', (_case, event, opens) => {
    expect(isKeysListKey({ ...plain, ...event })).toBe(opens);
  });
});

describe('the list of keys', () => {
  /** The rows of the README's key tables: "| key | action |" after a "| key | …" header. */
  function readmeKeyRows(): { keys: string; action: string }[] {
    const section = readme.slice(readme.indexOf('## Keys'), readme.indexOf('\n## ', readme.indexOf('## Keys') + 1));
    return section
      .split('\n')
      .filter((line) => line.startsWith('|') && !line.startsWith('| key') && !line.startsWith('|---'))
      .map((line) => line.split('|').map((cell) => cell.trim()))
      .map((cells: string[]) => ({ keys: cells[1], action: cells[2] }));
  }

  it('holds every row of the README, with the same words', () => {
    const listed = keySections.flatMap((section) => section.rows);
    const rows = readmeKeyRows();
    expect(rows.length).toBeGreaterThan(10);
    for (const row of rows) expect(listed).toContainEqual(row);
  });

  it('names the keys that close and open things anywhere', () => {
    const anywhere = keySections.find((section) => section.title === 'Anywhere')!.rows.map((row) => row.keys).join(' ');
    for (const key of ['F1', 'Ctrl + Q', 'Ctrl + W', 'Esc']) expect(anywhere).toContain(key);
  });
});
