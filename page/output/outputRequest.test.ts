import { describe, expect, it } from 'vitest';
import { cropAtAspect, outputRequestOf } from './outputRequest';

describe('the crop fitted to the output shape', () => {
  it.each([
    ['a crop of the output shape is kept as it is', { x: 10, y: 20, width: 300, height: 400 }, 0.75, { x: 10, y: 20, width: 300, height: 400 }],
    ['a square crop for a 3:4 output loses width about its centre', { x: 0, y: 0, width: 400, height: 400 }, 0.75, { x: 50, y: 0, width: 300, height: 400 }],
    ['a 3:4 crop for a square output loses height about its centre', { x: 0, y: 0, width: 300, height: 400 }, 1, { x: 0, y: 50, width: 300, height: 300 }],
  ])('%s', (_case, given, aspect, expected) => {
    expect(cropAtAspect(given, aspect)).toEqual(expected);
  });

  it('asks for whole output pixels of a fractional size, at the quality in percent', () => {
    const settings = { destinationDir: '/out', outputWidth: 600.4, outputHeight: 799.6, jpegQuality: 92 };
    const request = outputRequestOf('/in/a.jpg', { x: 0, y: 0, width: 300, height: 400 }, settings);
    expect(request).toMatchObject({ path: '/in/a.jpg', width: 600, height: 800, quality: 92 });
  });
});
