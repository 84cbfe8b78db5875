import { describe, expect, it } from 'vitest';
import { photoWarnings, warningNames } from './photoWarnings';

const output = { width: 600, height: 800 };
const crop = (width: number, height: number) => ({ x: 10, y: 20, width, height });
const level = { tiltDegrees: 0, otherFaces: 0, eyesClosed: false };

describe('the warnings for a crop', () => {
  it.each([
    ['a crop of the output size', crop(600, 800), level, []],
    ['a larger crop', crop(1200, 1600), level, []],
    ['a crop a fraction of a pixel short, which rounds to the size', crop(599.6, 799.5), level, []],
    ['a smaller crop', crop(412.4, 549.3), level, ['Low resolution: 412 × 549 px → 600 × 800']],
    ['a crop only too short', crop(700, 799), null, ['Low resolution: 700 × 799 px → 600 × 800']],
    ['eyes 8° off level', crop(600, 800), { ...level, tiltDegrees: -8 }, []],
    ['eyes 8.5° off level', crop(600, 800), { ...level, tiltDegrees: -8.5 }, ['Head tilted']],
    ['another face', crop(600, 800), { ...level, tiltDegrees: 2, otherFaces: 1 }, ['More than one face']],
    ['closed eyes', crop(600, 800), { ...level, eyesClosed: true }, ['Eyes closed?']],
    [
      'all four',
      crop(300, 400),
      { tiltDegrees: 12, otherFaces: 2, eyesClosed: true },
      ['Low resolution: 300 × 400 px → 600 × 800', 'Head tilted', 'Eyes closed?', 'More than one face'],
    ],
  ])('%s', (_case, cropped, faces, texts) => {
    expect(photoWarnings(cropped, output, faces).map((warning) => warning.text)).toEqual(texts);
  });

  it('names them on the summary without their figures, and tells the tilt in the advice', () => {
    const warnings = photoWarnings(crop(300, 400), output, { tiltDegrees: 12.4, otherFaces: 0, eyesClosed: true });
    expect(warningNames(warnings)).toBe('Low resolution, Head tilted, Eyes closed');
    expect(warnings[1].advice).toContain('12° off level');
  });
});
