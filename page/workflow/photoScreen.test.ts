import { describe, expect, it } from 'vitest';
import type { PhotoImage } from '../analysis/types';
import type { PhotoFacts } from '../checks/photoFacts';
import { proposeName } from '../naming/naming';
import { photoScreenOf, type PhotoFields } from './photoScreen';

describe("the page's fields as a photo screen", () => {
  it('names by the rule in force when applying, keeps the proposed crop, and sets the image last', () => {
    const sets: string[] = [];
    const fields = { photos: [{ fileName: 'A B 123.jpg', savedAs: null }], currentIndex: 0, batch: { proposals: [] } } as unknown as PhotoFields;
    const page = new Proxy(fields, { set: (target, key, value) => (sets.push(String(key)), Reflect.set(target, key, value)) });
    let rule = 'last-word';
    const screen = photoScreenOf(page, (fileName) => proposeName(fileName, rule));
    rule = 'first-word';
    const image = {} as PhotoImage;
    const crop = { x: 0, y: 0, width: 3, height: 4 };
    const facts = { eyeDistance: 80 } as PhotoFacts;
    const doubts = ['No face found'];
    const proposedCrop = { x: 1, y: 1, width: 3, height: 4 };
    screen.apply({ faceFound: false, facts, doubts, crop, proposedCrop, name: screen.proposedName(0), image });
    expect(sets).toEqual(['faceFound', 'facts', 'doubts', 'crop', 'proposedCrop', 'name', 'image']);
    expect(fields).toMatchObject({ name: 'A', image, faceFound: false, facts, doubts, crop, proposedCrop });
  });

  it("shows a photo with the crop the person set on it, else with the analysis's", () => {
    const own = { x: 5, y: 6, width: 30, height: 40 };
    const prepared = { kind: 'prepared', crop: own, doubts: [], facts: null, photoWidth: 100, photoHeight: 100, thumbnail: null };
    const fields = {
      photos: [],
      currentIndex: 0,
      batch: { proposals: [{ ...prepared, cropChanged: true }, { ...prepared, cropChanged: false }, { kind: 'waiting' }] },
    } as unknown as PhotoFields;
    const screen = photoScreenOf(fields, (name) => name);
    const analysed = { x: 0, y: 0, width: 3, height: 4 };
    expect([0, 1, 2, 3].map((index) => screen.cropToShow(index, analysed))).toEqual([own, analysed, analysed, analysed]);
  });
});
