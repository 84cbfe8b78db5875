import { describe, expect, it } from 'vitest';
import type { PhotoImage } from '../analysis/types';
import { proposeName } from '../naming/naming';
import { photoScreenOf, type PhotoFields } from './photoScreen';

describe("the page's fields as a photo screen", () => {
  it('names by the rule in force when applying, keeps the proposed crop, and sets the image last', () => {
    const sets: string[] = [];
    const fields = { photos: [{ fileName: 'A B 123.jpg', savedAs: null }], currentIndex: 0 } as unknown as PhotoFields;
    const page = new Proxy(fields, { set: (target, key, value) => (sets.push(String(key)), Reflect.set(target, key, value)) });
    let rule = 'last-word';
    const screen = photoScreenOf(page, (fileName) => proposeName(fileName, rule));
    rule = 'first-word';
    const image = {} as PhotoImage;
    const crop = { x: 0, y: 0, width: 3, height: 4 };
    const faces = { tiltDegrees: 3, otherFaces: 1, eyesClosed: false };
    const doubts = ['No face found'];
    screen.apply({ faceFound: false, faces, doubts, crop, name: screen.proposedName(0), image });
    expect(sets).toEqual(['faceFound', 'faces', 'doubts', 'crop', 'proposedCrop', 'name', 'image']);
    expect(fields).toMatchObject({ name: 'A', image, faceFound: false, faces, doubts, crop, proposedCrop: crop });
  });
});
