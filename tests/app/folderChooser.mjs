// Answers the app's GTK folder chooser the way a user would: with the keyboard, through real
// (XTEST) key presses into the dialog window, found by its title on the virtual display.

import { setTimeout as sleep } from 'node:timers/promises';

import { run, waitUntil } from './appHarness.mjs';

async function xdotool(display, ...args) {
  const result = await run('xdotool', args, { DISPLAY: display });
  if (result.code !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${result.stderr.trim()}`);
  return result.stdout.trim();
}

function exactTitle(title) {
  return `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
}

/** The id of the visible window with exactly this title, or none. */
export async function visibleWindow(display, title) {
  const result = await run('xdotool', ['search', '--onlyvisible', '--name', exactTitle(title)], { DISPLAY: display });
  return result.stdout.trim().split('\n').filter(Boolean)[0] ?? null;
}

/** Waits for the chooser with this title to be mapped, and gives its window id. */
export function waitForFolderChooser(display, title, { timeout = 20000 } = {}) {
  return waitUntil(() => visibleWindow(display, title), { timeout, what: `the folder chooser "${title}"` });
}

function waitUntilClosed(display, title, timeout) {
  return waitUntil(async () => (await visibleWindow(display, title)) === null, {
    timeout,
    what: `the folder chooser "${title}" to close`,
  });
}

/**
 * Chooses `path` in the open chooser and accepts it with Select.
 *
 * The chooser opens in its Recent view, where a typed location is not accepted (Select stays
 * insensitive); Alt+Home switches it to browsing first. The path is typed with a trailing "/" so
 * that the chooser enters the folder instead of offering completions for it, and Return then
 * selects the folder it is in, also when that folder holds sub-folders.
 */
export async function answerFolderChooser(display, title, path) {
  const id = await waitForFolderChooser(display, title);
  // Without a window manager nothing gives the new dialog the keyboard focus.
  await xdotool(display, 'windowfocus', '--sync', id);
  await xdotool(display, 'key', '--clearmodifiers', 'alt+Home');
  await sleep(300);
  await xdotool(display, 'key', '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  await xdotool(display, 'type', '--delay', '15', `${path.replace(/\/+$/, '')}/`);
  // When the folder holds one sub-folder, the entry fills in its name, selected; Delete takes it
  // out again (and does nothing when nothing was filled in). The fill-in can come late.
  for (let round = 0; round < 2; round += 1) {
    await sleep(400);
    await xdotool(display, 'key', 'Delete');
  }
  // A completion popup, when one is up, takes the first Return; the next one accepts.
  await acceptWithReturn(display, title, `the folder chooser "${title}" did not accept ${path}`);
}

/**
 * Presses Return until the chooser closes. A Return pressed once the chooser has closed would
 * reach the app's window and save the photo shown, so each further press first makes sure the
 * chooser is still there and has the focus.
 */
async function acceptWithReturn(display, title, failure) {
  for (let attempt = 0; attempt < 3; attempt += 1) {
    if (attempt > 0) {
      const still = await visibleWindow(display, title);
      if (still === null) return;
      const focused = await run('xdotool', ['windowfocus', '--sync', still], { DISPLAY: display });
      if (focused.code !== 0) return;
    }
    await xdotool(display, 'key', 'Return');
    try {
      await waitUntilClosed(display, title, 5000);
      return;
    } catch {
      // still open: press again
    }
  }
  throw new Error(failure);
}

/** Dismisses the open chooser with Escape, as the user cancelling it. */
export async function cancelFolderChooser(display, title) {
  const id = await waitForFolderChooser(display, title);
  await xdotool(display, 'windowfocus', '--sync', id);
  await xdotool(display, 'key', 'Escape');
  await waitUntilClosed(display, title, 5000);
}

/**
 * Chooses the file at `path` in the open file chooser and opens it: the location is typed in
 * full, and Return opens the file it names.
 */
export async function answerFileChooser(display, title, path) {
  const id = await waitForFolderChooser(display, title);
  await xdotool(display, 'windowfocus', '--sync', id);
  await xdotool(display, 'key', '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  await xdotool(display, 'type', '--delay', '15', path);
  await sleep(400);
  await acceptWithReturn(display, title, `the file chooser "${title}" did not open ${path}`);
}
