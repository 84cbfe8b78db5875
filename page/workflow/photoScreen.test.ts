import { describe, expect, it } from 'vitest';
import type { PhotoImage } from '../analysis/types';
import type { PhotoFacts } from '../checks/photoFacts';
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
    const facts = { eyeDistance: 80 } as PhotoFacts;
    const doubts = ['No face found'];
    screen.apply({ faceFound: false, facts, doubts, crop, name: screen.proposedName(0), image });
    expect(sets).toEqual(['faceFound', 'facts', 'doubts', 'crop', 'proposedCrop', 'name', 'image']);
    expect(fields).toMatchObject({ name: 'A', image, faceFound: false, facts, doubts, crop, proposedCrop: crop });
  });
});
