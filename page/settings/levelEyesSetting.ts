// The "Level the eyes" setting: whether a tilted head gets a turned crop. The settings file holds
// the key only when it is on, so a file saved with it off reads as one from before it existed.

/** The settings key of the choice. */
export interface LevelEyesKeys {
  levelEyes?: boolean;
}

/** Whether the record asks for turned crops; anything but true is off. */
export function levelEyesOf(settings: object): boolean {
  return (settings as LevelEyesKeys).levelEyes === true;
}

/** The record with the choice: the key set to true when on, and gone when off. */
export function withLevelEyes<T extends object>(settings: T, on: boolean): T {
  const { levelEyes: _levelEyes, ...rest } = settings as T & LevelEyesKeys;
  return (on ? { ...rest, levelEyes: true } : rest) as T;
}
