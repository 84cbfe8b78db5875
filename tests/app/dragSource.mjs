// Drags a file:// URI onto the app the way a user drags from a file manager: out of another X11
// application's window (tests/app/drag_source.c), with the real pointer held down and moved by
// XTEST events, so the drop travels the desktop's drag-and-drop protocol into the web view.

import { spawn } from 'node:child_process';
import { join } from 'node:path';

import { buildDir, run, stopProcess, waitUntil, windowGeometry } from './appHarness.mjs';

export const dragSourceBinary = join(buildDir, 'tests/drag_source');
export const dragSourceTitle = 'Drag source';

async function xdotool(display, ...args) {
  const result = await run('xdotool', args, { DISPLAY: display });
  if (result.code !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${result.stderr.trim()}`);
}

/** Opens the drag source offering `uri` with its top-left corner at `place`; resolves once it is on screen. */
export async function openDragSource(display, uri, place = { x: 1180, y: 60 }) {
  const child = spawn(dragSourceBinary, [uri, String(place.x), String(place.y)], {
    env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1', GSETTINGS_BACKEND: 'memory' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const source = { child, said: [], stderr: '' };
  child.stdout.on('data', (chunk) => source.said.push(...String(chunk).split('\n').filter(Boolean)));
  child.stderr.on('data', (chunk) => (source.stderr += chunk));
  source.stop = () => stopProcess(child);
  try {
    await waitUntil(() => source.said.includes('ready'), { what: 'the drag source to be on screen' });
    // Mapped, the window is still placed and framed by the window manager: it is where it was
    // asked to be once it stays put there.
    let last = null;
    source.window = await waitUntil(
      async () => {
        const now = await windowGeometry(display, dragSourceTitle);
        const settled = last !== null && now.x === last.x && now.y === last.y && now.x >= place.x && now.y >= place.y;
        last = now;
        return settled ? now : null;
      },
      { what: `the drag source window at ${place.x}, ${place.y}` },
    );
  } catch (error) {
    await source.stop();
    throw new Error(`${error.message}; drag source said ${JSON.stringify(source.said)} ${source.stderr}`);
  }
  return source;
}

/**
 * Presses the button on the drag source, moves the pointer in small steps to `target` (screen
 * pixels), waits there until the window under it has answered that it takes the drop, and lets
 * go. Resolves once the source's drag has ended, with whether the target took the URI.
 */
export async function dragTo(display, source, target) {
  const from = { x: source.window.x + Math.round(source.window.width / 2), y: source.window.y + Math.round(source.window.height / 2) };
  const before = source.said.length;
  await xdotool(display, 'mousemove', '--sync', String(from.x), String(from.y));
  await xdotool(display, 'mousedown', '1');
  const steps = 24;
  for (let step = 1; step <= steps; step += 1) {
    const x = Math.round(from.x + ((target.x - from.x) * step) / steps);
    const y = Math.round(from.y + ((target.y - from.y) * step) / steps);
    await xdotool(display, 'mousemove', '--sync', String(x), String(y));
  }
  try {
    // The target answers each position asynchronously; a release before its answer cancels the drop.
    let nudge = 0;
    await waitUntil(
      async () => {
        if (source.said.slice(before).at(-1) === 'accepted') return true;
        nudge = 1 - nudge;
        await xdotool(display, 'mousemove', '--sync', String(target.x + nudge), String(target.y));
        return false;
      },
      { what: 'the drag to arrive over the target', timeout: 10000, interval: 50 },
    );
  } finally {
    await xdotool(display, 'mouseup', '1');
  }
  await waitUntil(() => source.said.slice(before).includes('ended'), { what: 'the drag to end' }).catch((error) => {
    throw new Error(`${error.message}; drag source said ${JSON.stringify(source.said.slice(before))}`);
  });
  return { given: source.said.slice(before).includes('given') };
}
