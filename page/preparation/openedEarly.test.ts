import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PhotoImage } from '../analysis/types';
import { dropEarly, openEarly, openPhotoOrEarly } from './openedEarly';

function fakeOpen() {
  const opened: string[] = [];
  const images = new Map<string, PhotoImage & { picture: { close: ReturnType<typeof vi.fn> } }>();
  const open = vi.fn(async (path: string) => {
    opened.push(path);
    if (path.includes('damaged')) throw new Error('the picture is damaged');
    const image = { picture: { close: vi.fn() }, width: 4, height: 3 } as unknown as PhotoImage & { picture: { close: ReturnType<typeof vi.fn> } };
    images.set(path, image);
    return image;
  });
  return { open, opened, images };
}

describe('a photo opened early', () => {
  beforeEach(() => dropEarly());

  it('is taken once by its own path; another path, or a second take, opens anew', async () => {
    const { open, opened, images } = fakeOpen();
    openEarly('/p/1.jpg', open);
    expect(await openPhotoOrEarly('/p/2.jpg', open)).toBe(images.get('/p/2.jpg'));
    expect(await openPhotoOrEarly('/p/1.jpg', open)).toBe(images.get('/p/1.jpg'));
    expect(opened).toEqual(['/p/1.jpg', '/p/2.jpg']);
    await openPhotoOrEarly('/p/1.jpg', open);
    expect(opened).toEqual(['/p/1.jpg', '/p/2.jpg', '/p/1.jpg']);
    expect(images.get('/p/2.jpg')?.picture.close).not.toHaveBeenCalled();
  });

  it('closes a picture opened early and never taken once another is opened early', async () => {
    const { open, images } = fakeOpen();
    openEarly('/a/1.jpg', open);
    openEarly('/b/1.jpg', open);
    await openPhotoOrEarly('/b/1.jpg', open);
    expect(images.get('/a/1.jpg')?.picture.close).toHaveBeenCalledOnce();
    expect(images.get('/b/1.jpg')?.picture.close).not.toHaveBeenCalled();
  });

  it('passes a failed open on to the preparation that takes it', async () => {
    const { open } = fakeOpen();
    openEarly('/p/damaged.jpg', open);
    await expect(openPhotoOrEarly('/p/damaged.jpg', open)).rejects.toThrow('the picture is damaged');
  });
});
