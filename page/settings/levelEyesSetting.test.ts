import { describe, expect, it } from 'vitest';
import { levelEyesOf, withLevelEyes } from './levelEyesSetting';
import { settingsOfDraft } from './settingsForm';
import { defaultSettings, type Settings } from './settings';

describe('the "Level the eyes" setting', () => {
  it.each([
    ['absent', {}, false],
    ['true', { levelEyes: true }, true],
    ['false', { levelEyes: false }, false],
    ['a text from another version', { levelEyes: 'yes' }, false],
  ])('reads %s as on: %s', (_case, record, on) => {
    expect(levelEyesOf(record)).toBe(on);
  });

  it('writes the key only when on, so a file saved with it off is as before', () => {
    const saved: Settings = { ...defaultSettings, destinationDir: '/out' };
    expect(withLevelEyes({ ...saved, levelEyes: true }, false)).toEqual(saved);
    expect(withLevelEyes(saved, true)).toEqual({ ...saved, levelEyes: true });
    expect(JSON.stringify(settingsOfDraft({ ...saved, levelEyes: false }))).toBe(JSON.stringify(saved));
    expect(settingsOfDraft({ ...saved, levelEyes: true })).toEqual({ ...saved, levelEyes: true });
  });
});
