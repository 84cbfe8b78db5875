import { describe, expect, it } from 'vitest';
import { proposeName } from './naming';
import { shownName } from './shownName';

describe('the name shown for a photo', () => {
  it.each([
    ['a proposal for a photo not saved yet', null, '123'],
    ['the numbered name it was saved under', 'A (2).jpg', 'A (2)'],
    ['a saved name with a dot inside', 'a.b.jpg', 'a.b'],
  ])('is %s', (_case, savedAs, expected) => {
    expect(shownName({ fileName: 'A B 123.jpg', savedAs }, (fileName) => proposeName(fileName, 'last-word'))).toBe(expected);
  });
});
