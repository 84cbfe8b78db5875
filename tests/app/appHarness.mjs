// Runs the real executable under Xvfb and drives its web view through WebKitWebDriver.

import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

export const buildDir = resolve(process.env.SNIPWELL_BUILD_DIR ?? join(import.meta.dirname, '../../build'));
export const appBinary = join(buildDir, 'snipwell');
export const automationBinary = join(buildDir, 'snipwell-automation');
export const requestCloseBinary = join(buildDir, 'tests/request_close');

const portsGiven = new Set();

/**
 * A port nothing listens on now. The system may offer a port it just freed again, so one already
 * given out in this run (say, to the app's inspector, not yet listening) is never given twice.
 */
export async function freePort() {
  for (;;) {
    const server = createServer();
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    const { port } = server.address();
    await new Promise((done) => server.close(done));
    if (portsGiven.has(port)) continue;
    portsGiven.add(port);
    return port;
  }
}

export async function waitUntil(check, { timeout = 20000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(interval);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
}

/** Starts a virtual X display of its own; `-displayfd` picks a free display number. */
export async function startXvfb({ screen = '1400x1000x24' } = {}) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((done, fail) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done(text.trim());
    });
    xvfb.once('exit', (code) => fail(new Error(`Xvfb exited with ${code}`)));
  });
  return { display: `:${number}`, stop: () => stopProcess(xvfb) };
}

/**
 * Runs openbox on the display, as a desktop would: it frames, places and focuses the windows.
 * Resolves once it has taken the screen over.
 */
export async function startWindowManager(display) {
  const manager = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await waitUntil(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { DISPLAY: display })).stdout.includes('window id'), {
    what: 'openbox to take over the display',
  });
  return { stop: () => stopProcess(manager) };
}

/**
 * A desktop for a suite of tests: a virtual display of `screen` ("WxHxD") whose windows openbox
 * manages, and a temporary folder holding an empty `photos` folder and an empty destination `out`.
 * `close()` ends whatever of them was started.
 */
export async function openDesktop(screen) {
  const desktop = {
    close: async () => {
      await desktop.folder?.remove();
      await desktop.manager?.stop();
      await desktop.xvfb?.stop();
    },
  };
  try {
    desktop.xvfb = await startXvfb({ screen });
    desktop.manager = await startWindowManager(desktop.xvfb.display);
    desktop.folder = await temporaryFolder();
    desktop.photos = join(desktop.folder.path, 'photos');
    desktop.destination = join(desktop.folder.path, 'out');
    await Promise.all([mkdir(desktop.photos), mkdir(desktop.destination)]);
  } catch (error) {
    await desktop.close();
    throw error;
  }
  return desktop;
}

export async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((done) => child.once('exit', done));
  child.kill('SIGTERM');
  const stopped = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
  if (!stopped) {
    child.kill('SIGKILL');
    await exited;
  }
}

export async function temporaryFolder(prefix = 'snipwell-app-') {
  const path = await mkdtemp(join(tmpdir(), prefix));
  // The web engine's helper processes may still be writing their caches for a moment after the app ends.
  return { path, remove: () => rm(path, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }) };
}

/**
 * Starts the app with its own settings folder. With `inspectorPort` the automation build is run
 * and listens for a driver there.
 */
export function launchApp({ display, configHome, cacheHome, inspectorPort, binary, environment = {} }) {
  const env = {
    PATH: process.env.PATH,
    HOME: process.env.HOME ?? '/root',
    DISPLAY: display,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: cacheHome,
    XDG_RUNTIME_DIR: process.env.XDG_RUNTIME_DIR ?? cacheHome,
    NO_AT_BRIDGE: '1',
    // No session bus here: keep GTK's settings in memory instead of warning about dconf.
    GSETTINGS_BACKEND: 'memory',
  };
  Object.assign(env, environment);
  if (inspectorPort) env.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${inspectorPort}`;
  const child = spawn(binary ?? (inspectorPort ? automationBinary : appBinary), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const app = { process: child, stdout: '', stderr: '', startedAt: Date.now() };
  child.stdout.on('data', (chunk) => (app.stdout += chunk));
  child.stderr.on('data', (chunk) => (app.stderr += chunk));
  app.exited = new Promise((done) => child.once('exit', (code, signal) => done({ code, signal })));
  return app;
}

/** Sends the window manager's close request to the window with this title. */
export async function requestClose(display, title) {
  const child = spawn(requestCloseBinary, [title], { env: { ...process.env, DISPLAY: display }, stdio: 'pipe' });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const code = await new Promise((done) => child.once('exit', done));
  if (code !== 0) throw new Error(`request_close failed: ${stderr}`);
}

export async function run(command, args, env = {}) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const code = await new Promise((done) => child.once('exit', done));
  return { code, stdout, stderr };
}

/** A WebDriver session on the app, through WebKitWebDriver connected to its inspector port. */
export class DriverSession {
  static async start(inspectorPort) {
    // WebKitWebDriver now and then dies while the app's inspector is still coming up; a new one
    // is started then, up to three times.
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      const driver = spawn('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${inspectorPort}`], {
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let errors = '';
      driver.stderr.on('data', (chunk) => (errors += chunk));
      const base = `http://127.0.0.1:${port}`;
      const alive = () => {
        if (driver.exitCode !== null || driver.signalCode !== null) {
          throw new Error(`WebKitWebDriver ended (${driver.exitCode ?? driver.signalCode}): ${errors.trim()}`);
        }
      };
      try {
        await waitUntil(() => (alive(), fetch(`${base}/status`).then((r) => r.ok)), { what: 'WebKitWebDriver' });
        const id = await waitUntil(
          async () => {
            alive();
            const reply = await fetch(`${base}/session`, {
              method: 'POST',
              body: JSON.stringify({ capabilities: { alwaysMatch: {} } }),
            }).then((r) => r.json());
            return reply.value?.sessionId;
          },
          { what: 'a driver session on the app', interval: 250 },
        );
        return new DriverSession(driver, `${base}/session/${id}`);
      } catch (error) {
        await stopProcess(driver);
        if (attempt === 3 || !String(error.message).includes('WebKitWebDriver ended')) throw error;
        console.error(`starting the driver again: ${error.message}`);
      }
    }
  }

  constructor(driver, base) {
    this.driver = driver;
    this.base = base;
  }

  async command(method, path, body) {
    const reply = await fetch(`${this.base}${path}`, { method, body: body && JSON.stringify(body) });
    const json = await reply.json();
    if (!reply.ok) throw new Error(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  /** Runs a script in the page; it may return a promise. */
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  /** Waits until the script gives a truthy value. */
  waitFor(script, options = {}) {
    return waitUntil(() => this.execute(script), options);
  }

  async stop() {
    await stopProcess(this.driver);
  }
}

/**
 * Runs the automation build (or `binary`) under the display with a settings folder of its own in
 * `folder`, holding `settings` when given, hands the app and a driver to `use`, and ends the app
 * afterwards whatever happened. For benchmarks that start the app many times.
 */
export async function withDrivenApp({ display, folder, settings = null, binary }, use) {
  const configHome = join(folder, `config-${Math.random().toString(36).slice(2)}`);
  if (settings) {
    await mkdir(join(configHome, 'dev.orlenby.snipwell'), { recursive: true });
    await writeFile(join(configHome, 'dev.orlenby.snipwell', 'settings.json'), JSON.stringify({ settings }));
  }
  const inspectorPort = await freePort();
  const app = launchApp({ display, configHome, cacheHome: join(folder, 'cache'), inspectorPort, binary });
  const driver = await DriverSession.start(inspectorPort);
  try {
    return await use(app, driver);
  } finally {
    app.process.kill('SIGTERM');
    await waitUntil(() => app.exited, { timeout: 20000 });
    await driver.stop();
  }
}

/**
 * The id of the application window on screen with this title. GTK gives its own helper windows
 * the application's name too: once something was dropped on the window, a 1 × 1 override-redirect
 * window off the screen, kept for the drop's data, is also on screen by that title.
 */
export async function windowTitled(display, title) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { DISPLAY: display });
  for (const id of stdout.trim().split('\n').filter(Boolean)) {
    const info = (await run('xwininfo', ['-id', id], { DISPLAY: display })).stdout;
    if (/Override Redirect State:\s+no/.test(info)) return id;
  }
  throw new Error(`no visible window titled ${title}`);
}

/** Gives the window with this title the keyboard focus and presses the keys with real key events. */
export async function pressKeys(display, title, ...keys) {
  const env = { DISPLAY: display };
  const id = await windowTitled(display, title);
  for (const args of [['windowfocus', '--sync', id], ['key', '--delay', '80', ...keys]]) {
    const result = await run('xdotool', args, env);
    if (result.code !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${result.stderr}`);
  }
}

/**
 * Holds a key down in the window with this title: one press, then after `holdFor` milliseconds the
 * presses a held key sends by itself, without a release between them, then the release.
 */
export async function holdKey(display, title, key, { holdFor = 0, repeats = 5 } = {}) {
  const env = { DISPLAY: display };
  const id = await windowTitled(display, title);
  const steps = [['windowfocus', '--sync', id], ['keydown', key], 'wait'];
  for (let i = 0; i < repeats; i += 1) steps.push(['keydown', '--delay', '50', key]);
  steps.push(['keyup', key]);
  for (const args of steps) {
    if (args === 'wait') {
      await sleep(holdFor);
      continue;
    }
    const result = await run('xdotool', args, env);
    if (result.code !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${result.stderr}`);
  }
}

/** Presses the keys with real key events into whatever window has the keyboard focus now. */
export async function pressKeysWhereFocused(display, ...keys) {
  const result = await run('xdotool', ['key', '--delay', '80', ...keys], { DISPLAY: display });
  if (result.code !== 0) throw new Error(`xdotool key failed: ${result.stderr}`);
}

/** The position of the inside of the window with this title on the screen, and its size. */
export async function windowGeometry(display, title) {
  const id = await windowTitled(display, title);
  const info = (await run('xwininfo', ['-id', id], { DISPLAY: display })).stdout;
  const figure = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { id, x: figure('Absolute upper-left X'), y: figure('Absolute upper-left Y'), width: figure('Width'), height: figure('Height') };
}

/**
 * Clicks the element found by XPath as a person does: the pointer moved onto its middle on the
 * screen and a real button press, which the window manager sees too.
 */
export async function clickOnScreen(display, driver, xpath, title = 'Snipwell') {
  const box = await driver.execute(
    `const element = document.evaluate(arguments[0], document, null, 9).singleNodeValue;
     element.scrollIntoView({ block: "center" });
     const box = element.getBoundingClientRect();
     return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
    xpath,
  );
  const window = await windowGeometry(display, title);
  const x = String(Math.round(window.x + box.x));
  const y = String(Math.round(window.y + box.y));
  const result = await run('xdotool', ['mousemove', '--sync', x, y, 'click', '1'], { DISPLAY: display });
  if (result.code !== 0) throw new Error(`xdotool click failed: ${result.stderr}`);
}

/** Types text into whatever holds the keyboard focus in the window with this title. */
export async function typeText(display, title, text) {
  const env = { DISPLAY: display };
  const id = await windowTitled(display, title);
  for (const args of [['windowfocus', '--sync', id], ['type', '--delay', '40', text]]) {
    const result = await run('xdotool', args, env);
    if (result.code !== 0) throw new Error(`xdotool ${args.join(' ')} failed: ${result.stderr}`);
  }
}

/** Saves a picture of the whole virtual screen as it is now. */
export async function screenshot(display, path) {
  const result = await run('import', ['-window', 'root', path], { DISPLAY: display });
  if (result.code !== 0) throw new Error(`screenshot failed: ${result.stderr}`);
  return path;
}

/** Clicks the element found by XPath through the driver, which moves the pointer onto it. */
export async function clickElement(driver, xpath) {
  const found = await driver.command('POST', '/element', { using: 'xpath', value: xpath });
  const id = Object.values(found)[0];
  await driver.command('POST', `/element/${id}/click`, {});
}

export async function convert(...args) {
  const result = await run('convert', args);
  if (result.code !== 0) throw new Error(`convert failed: ${result.stderr}`);
}

/** Width and height of an image file, and its format, as ImageMagick reads them. */
export async function imageInfo(path) {
  const result = await run('identify', ['-format', '%w %h %m', path]);
  if (result.code !== 0) throw new Error(`identify failed: ${result.stderr}`);
  return result.stdout.trim();
}

/**
 * The crop outline on a screenshot, in screen pixels: the centres of the accent-coloured strokes
 * that run along at least half of the longest one, on each side.
 */
export async function cropOutlineOn(png) {
  const [width, height] = (await imageInfo(png)).split(' ').map(Number);
  const raw = `${png}.rgb`;
  await convert(png, '-depth', '8', `rgb:${raw}`);
  const pixels = await readFile(raw);
  await rm(raw);
  // #4da3ff, with room for the blending of a stroke that falls between pixels.
  const blue = (x, y) => {
    const i = (y * width + x) * 3;
    return Math.abs(pixels[i] - 0x4d) + Math.abs(pixels[i + 1] - 0xa3) + Math.abs(pixels[i + 2] - 0xff) < 60;
  };
  // The lines across the outline's edges or its corner handles: a run of blue at least this long
  // along the line. A handle is a solid square centred on its corner, so it marks the edge even
  // where the edge's thin stroke falls between pixels over a dark part of the photo.
  const markRun = 6;
  const marked = (length, across, isBlue) => {
    const lines = [];
    for (let at = 0; at < length; at += 1) {
      let run = 0;
      let longest = 0;
      for (let along = 0; along < across; along += 1) {
        run = isBlue(along, at) ? run + 1 : 0;
        longest = Math.max(longest, run);
      }
      if (longest >= markRun) lines.push(at);
    }
    return lines;
  };
  // The marked lines fall in two bands, one about each edge; each edge is its band's middle.
  const sides = (lines) => {
    let split = 1;
    for (let i = 1; i < lines.length; i += 1) if (lines[i] - lines[i - 1] > lines[split] - lines[split - 1]) split = i;
    const near = lines.slice(0, split);
    const far = lines.slice(split);
    return [(near[0] + near.at(-1)) / 2, (far[0] + far.at(-1)) / 2];
  };
  const [top, bottom] = sides(marked(height, width, (x, y) => blue(x, y)));
  const [left, right] = sides(marked(width, height, (y, x) => blue(x, y)));
  return { left, top, width: right - left, height: bottom - top };
}

/** The root-mean-square difference of two images of the same size, from 0 (same) to 1. */
export async function imageDifference(first, second) {
  const result = await run('compare', ['-metric', 'RMSE', first, second, 'null:']);
  const match = /\(([\d.e-]+)\)/.exec(result.stderr);
  if (!match) throw new Error(`compare failed: ${result.stderr}`);
  return Number(match[1]);
}

/** Starts the automation build on the display with this folder's settings, and a driver on it. */
export async function startApp(display, home, { environment } = {}) {
  const inspectorPort = await freePort();
  const app = launchApp({ display, configHome: join(home, 'config'), cacheHome: join(home, 'cache'), inspectorPort, environment });
  try {
    const driver = await DriverSession.start(inspectorPort);
    return { app, driver };
  } catch (error) {
    app.process.kill('SIGKILL');
    throw error;
  }
}

/** Writes the settings file that `startApp(display, home)` finds; gives the folder it is in. */
export async function writeAppSettings(home, settings) {
  const settingsFolder = join(home, 'config', 'dev.orlenby.snipwell');
  await mkdir(settingsFolder, { recursive: true });
  await writeFile(join(settingsFolder, 'settings.json'), JSON.stringify({ settings }));
  return settingsFolder;
}

/** Waits until the name field holds this name: the photo is on screen with its proposal. */
export function waitForName(driver, name, timeout = 60000) {
  return driver.waitFor(`return document.querySelector("footer input")?.value === ${JSON.stringify(name)}`, {
    what: `the name field to hold ${name}`,
    timeout,
  });
}

/** Pictures the screen once the page has painted its latest state. */
export async function screenshotWhenPainted(display, driver, path) {
  await driver.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))');
  return screenshot(display, path);
}

export async function closeApp(display, app) {
  await requestClose(display, 'Snipwell');
  return waitUntil(() => app.exited, { what: 'the app to exit', timeout: 15000 });
}

export async function stopApp({ app, driver } = {}) {
  await driver?.stop();
  if (app && app.process.exitCode === null && app.process.signalCode === null) {
    app.process.kill('SIGKILL');
    await app.exited;
  }
}

/**
 * For a suite that runs the app: a virtual display and a temporary folder made before its tests,
 * and the app, the folder and the display ended after them, whatever happened. `start()` runs the
 * app with the folder's settings, ending the one it started before; `stop()` ends it.
 */
export function appWorkspace() {
  const space = { xvfb: null, folder: null, session: null };
  space.stop = async () => {
    const running = space.session;
    space.session = null;
    await stopApp(running ?? undefined);
  };
  space.start = async () => {
    await space.stop();
    space.session = await startApp(space.xvfb.display, space.folder.path);
    return space.session;
  };
  before(async () => {
    space.xvfb = await startXvfb();
    space.folder = await temporaryFolder();
  });
  after(async () => {
    await space.stop();
    await space.folder?.remove();
    await space.xvfb?.stop();
  });
  return space;
}

/** Makes the workspace's folder of photos and its destination folder, both empty; gives their paths. */
export async function batchFolders(space) {
  const photos = join(space.folder.path, 'photos');
  const destination = join(space.folder.path, 'out');
  await mkdir(photos);
  await mkdir(destination);
  return { photos, destination };
}

/** Starts noting the key values the page receives, so a test can tell when its keys have arrived. */
export function noteKeys(driver) {
  return driver.execute(
    `window.keysNoted = [];
     if (!window.noteKey) {
       window.noteKey = (event) => window.keysNoted.push(event.key);
       window.addEventListener('keydown', window.noteKey, true);
     }
     return true;`,
  );
}

/**
 * Waits until the page has received the key value `last` (the last key a test pressed) since
 * `noteKeys`, and until any save the keys started has ended: the positive sign that keys which
 * must do nothing were handled.
 */
export async function keysHandled(driver, last) {
  await driver.waitFor(`return window.keysNoted.includes(${JSON.stringify(last)})`, { what: `the page to receive ${last}` }).catch(async (error) => {
    throw new Error(`${error.message}; it received ${JSON.stringify(await driver.execute('return window.keysNoted'))}`);
  });
  await driver.execute('return Promise.resolve(globalThis.snipwellBeforeClose?.()).then(() => true)');
}
