import { afterEach, describe, expect, it } from 'vitest';
import { receiveHostDrops } from './hostDrops';

afterEach(() => {
  globalThis.snipwellDroppedUris = undefined;
});

describe('drops the host takes from other applications', () => {
  it.each([
    ['one folder', 'file:///home/ana/photos\r\n', 1, 'file:///home/ana/photos\r\n', 1],
    ['two items', 'file:///a\r\nfile:///b\r\n', 2, 'file:///a\r\nfile:///b\r\n', 2],
    ['an item whose URI could not be read', '', 1, '', 1],
    ['arguments of the wrong kinds', 7, '2', '', 0],
  ])('%s reach the page as a uri-list and its item count', (_case, uriList, itemCount, list, count) => {
    const received: [string, number][] = [];
    receiveHostDrops((given, items) => received.push([given, items]));
    globalThis.snipwellDroppedUris!(uriList, itemCount);
    expect(received).toEqual([[list, count]]);
  });

  it('stops its own receiver only, leaving one set up after it', () => {
    const stopFirst = receiveHostDrops(() => undefined);
    const stopSecond = receiveHostDrops(() => undefined);
    const second = globalThis.snipwellDroppedUris;
    stopFirst();
    expect(globalThis.snipwellDroppedUris).toBe(second);
    stopSecond();
    expect(globalThis.snipwellDroppedUris).toBeUndefined();
  });
});
