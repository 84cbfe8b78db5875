import { describe, expect, it } from 'vitest';
import { cropAnnouncement, cropViewLabel, photoAnnouncement } from './cropAnnouncement';

const crop = { x: 10.4, y: 3, width: 411.6, height: 548.8 };

describe('what a screen reader hears of the crop', () => {
  it.each([
    ['the size in whole pixels without a head span', null, 'Crop of 1042.jpg: 412 × 549 px'],
    ['the head share of the crop height', 329.3, 'Crop of 1042.jpg: 412 × 549 px, head 60 %'],
    ['a head larger than the crop', 600, 'Crop of 1042.jpg: 412 × 549 px, head 109 %'],
  ])('names %s', (_case, headSpan, label) => {
    expect(cropViewLabel('1042.jpg', crop, headSpan)).toBe(label);
  });

  it.each([
    ['clockwise', 12.34, 'Crop of 1042.jpg: 412 × 549 px turned 12.3° clockwise, head 60 %'],
    ['anticlockwise', -0.5, 'Crop of 1042.jpg: 412 × 549 px turned 0.5° anticlockwise, head 60 %'],
  ])('names the turn of a crop turned %s', (_case, angle, label) => {
    expect(cropViewLabel('1042.jpg', { ...crop, angle }, 329.3)).toBe(label);
  });

  it('leaves the head out of a crop without height', () => {
    expect(cropViewLabel('a.jpg', { x: 0, y: 0, width: 0, height: 0 }, 10)).toBe('Crop of a.jpg: 0 × 0 px');
  });

  it('says the photo counter with a new photo, and only the crop after a change', () => {
    expect(photoAnnouncement(2, 5, '1042.jpg', crop)).toBe('Photo 2 of 5, 1042.jpg. Crop 412 × 549 px.');
    expect(cropAnnouncement(crop, 329.3)).toBe('Crop 412 × 549 px, head 60 %.');
  });
});
