// The overview benchmark's page: a batch of fabricated proposals, each with a small JPEG of its
// own, and the times from opening the overview, or from a Page Down, to the frame that shows the
// photos now in view with their pictures, and to the frame after `decode()` answered for them.

import { flushSync, mount, unmount } from 'svelte';
import '../../page/style/base.css';
import '../../page/style/main.css';
import Harness from './Harness.svelte';
import type { BatchState } from '../../page/batch/batchState';
import type { PhotoProposal } from '../../page/batch/proposals';
import type { PhotoEntry } from '../../page/batch/batch';
import { thumbnailQuality, thumbnailUrl } from '../../page/preparation/cropThumbnail';

/** Resolves after the next frame has been painted: a message posted from a frame callback runs after its paint. */
function painted(): Promise<number> {
  return new Promise((done) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done(performance.now());
      channel.port2.postMessage(0);
    }),
  );
}

/** The pictures inside the grid's view; those of the rows drawn ahead above and below are not waited for. */
function picturesInView(): HTMLImageElement[] {
  const view = document.querySelector('[role=listbox]')!.getBoundingClientRect();
  return [...document.querySelectorAll<HTMLImageElement>('.tile img')].filter((picture) => {
    const box = picture.getBoundingClientRect();
    return box.bottom > view.top && box.top < view.bottom;
  });
}

/**
 * The time of the first frame painted with every picture in view loaded. The tiles decode their
 * pictures in the paint that first shows them (`decoding="sync"`), so that frame shows them all: a
 * screenshot of the screen with the page held right after it shows every picture in place.
 */
async function drawn(): Promise<number> {
  for (;;) {
    const loaded = picturesInView().every((picture) => picture.complete);
    const at = await painted();
    if (loaded) return at;
  }
}

/** The time of the first frame painted once `decode()` has answered for every picture in view. */
async function decoded(): Promise<number> {
  const done = Promise.all(picturesInView().map((picture) => picture.decode().catch(() => {})));
  let ready = false;
  void done.then(() => (ready = true));
  for (;;) {
    const at = await painted();
    if (ready) return at;
    await done;
  }
}

/**
 * A picture of its own for each photo, kept as the preparation keeps a thumbnail, or with the
 * encoder's bytes as they come (`asEncoded`), to show what the app's form of them saves.
 */
async function thumbnail(index: number, asEncoded: boolean): Promise<string> {
  const canvas = new OffscreenCanvas(120, 160);
  const context = canvas.getContext('2d')!;
  context.fillStyle = `hsl(${(index * 37) % 360} 40% 45%)`;
  context.fillRect(0, 0, 120, 160);
  context.fillStyle = '#e0c4a8';
  context.beginPath();
  context.ellipse(60, 70, 30, 40, 0, 0, 2 * Math.PI);
  context.fill();
  context.fillStyle = '#fff';
  context.font = '16px sans-serif';
  context.fillText(String(index), 8, 150);
  if (!asEncoded) return thumbnailUrl(canvas);
  return URL.createObjectURL(await canvas.convertToBlob({ type: 'image/jpeg', quality: thumbnailQuality }));
}

/** A batch of `count` photos: most sure, every seventh doubtful, every fiftieth failed. */
async function fabricatedBatch(count: number, asEncoded: boolean): Promise<BatchState> {
  const photos: PhotoEntry[] = [];
  const proposals: PhotoProposal[] = [];
  for (let index = 0; index < count; index++) {
    photos.push({ path: `/in/Person ${index} ${1000 + index}.jpg`, fileName: `Person ${index} ${1000 + index}.jpg`, status: 'pending', savedAs: null });
    if (index % 50 === 49) {
      proposals.push({ kind: 'failed', reason: 'Could not open this photo: the picture is damaged' });
      continue;
    }
    proposals.push({
      kind: 'prepared',
      crop: { x: 100, y: 80, width: 600, height: 800 },
      cropChanged: false,
      doubts: index % 7 === 3 ? ['The crown was estimated, not measured'] : [],
      facts: null,
      photoWidth: 800,
      photoHeight: 1000,
      thumbnail: await thumbnail(index, asEncoded),
    });
  }
  return { photos, roster: { kind: 'none' }, proposals };
}

let batch: BatchState | null = null;
let shown: ReturnType<typeof mount> | null = null;
const target = document.getElementById('app')!;

Object.assign(window, {
  overviewBench: {
    async setUp(count: number, asEncoded = false) {
      for (const proposal of batch?.proposals ?? []) if (proposal.kind === 'prepared' && proposal.thumbnail) URL.revokeObjectURL(proposal.thumbnail);
      if (shown) await unmount(shown);
      shown = null;
      batch = await fabricatedBatch(count, asEncoded);
    },
    /** Milliseconds from mounting the overview to its photos drawn, and how many tiles were drawn. */
    async open() {
      if (shown) await unmount(shown);
      await painted();
      const start = performance.now();
      shown = mount(Harness, { target, props: { batch: batch! } });
      flushSync();
      const script = performance.now() - start;
      // The grid learns its size in the first frame's layout, and draws the rows that fit then.
      await painted();
      flushSync();
      const end = await drawn();
      const answered = await decoded();
      return { ms: end - start, decoded: answered - start, script, tiles: document.querySelectorAll('.tile').length, inView: picturesInView().length };
    },
    /** Milliseconds from a Page Down to the photos it brought into view drawn. */
    async pageDown() {
      await painted();
      const before = document.querySelector('.tile.focused')?.id;
      const start = performance.now();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown', bubbles: true }));
      flushSync();
      const script = performance.now() - start;
      const end = await drawn();
      const answered = await decoded();
      const after = document.querySelector('.tile.focused')?.id;
      if (after === before) throw new Error('Page Down did not move the focus');
      return { ms: end - start, decoded: answered - start, script, focus: after };
    },
  },
});
