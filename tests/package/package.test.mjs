// The Debian package, as a user gets it: made with cpack, installed with apt-get, the installed
// program run under Xvfb until its window is closed, then removed without a file left behind.
// It installs into this machine, so it runs only as root (as in CI).

import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { buildDir, launchApp, requestClose, run, startXvfb, temporaryFolder, waitUntil } from '../app/appHarness.mjs';

const isRoot = process.getuid?.() === 0;
const id = 'dev.orlenby.snipwell';

async function succeed(command, args) {
  const result = await run(command, args);
  assert.equal(result.code, 0, `${command} ${args.join(' ')} failed:\n${result.stdout}\n${result.stderr}`);
  return result.stdout;
}

describe('the Debian package', { skip: isRoot ? false : 'installing a package needs root' }, () => {
  let deb;
  let files;
  let xvfb;
  let folder;

  before(async () => {
    await succeed('cpack', ['-G', 'DEB', '--config', join(buildDir, 'CPackConfig.cmake'), '-B', buildDir]);
    const name = (await readdir(buildDir)).find((file) => /^snipwell_[0-9.]+_amd64\.deb$/.test(file));
    assert.ok(name, 'cpack made no snipwell_<version>_amd64.deb');
    deb = join(buildDir, name);
    // Every file the package brings, without the folders it shares with others.
    files = (await succeed('dpkg', ['-c', deb]))
      .split('\n')
      .filter((line) => line.startsWith('-'))
      .map((line) => line.slice(line.indexOf('./') + 1));
    xvfb = await startXvfb();
    folder = await temporaryFolder('snipwell-package-');
  });

  after(async () => {
    await run('apt-get', ['remove', '-y', 'snipwell']);
    await xvfb?.stop();
    await folder?.remove();
  });

  it('depends only on what dpkg-shlibdeps found the program links', async () => {
    const depends = (await succeed('dpkg-deb', ['--field', deb, 'Depends'])).trim().split(/,\s*/).map((d) => d.split(' ')[0]);
    for (const needed of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libbrotli1', 'libvips42']) assert.ok(depends.includes(needed), `Depends lacks ${needed}: ${depends}`);
    assert.deepEqual(files.sort(), [
      '/usr/bin/snipwell',
      `/usr/share/applications/${id}.desktop`,
      '/usr/share/doc/snipwell/README.md',
      '/usr/share/doc/snipwell/changelog.gz',
      '/usr/share/doc/snipwell/copyright',
      `/usr/share/icons/hicolor/128x128/apps/${id}.png`,
      `/usr/share/icons/hicolor/256x256/apps/${id}.png`,
      `/usr/share/icons/hicolor/48x48/apps/${id}.png`,
      `/usr/share/icons/hicolor/scalable/apps/${id}.svg`,
      '/usr/share/man/man1/snipwell.1.gz',
      `/usr/share/metainfo/${id}.metainfo.xml`,
    ]);
  });

  it('passes lintian without an error or a warning', async () => {
    // Exit status 0 with no E: or W: line; informational and pedantic notes are listed too, to be read.
    const result = await run('lintian', ['--info', '--pedantic', deb]);
    const findings = result.stdout.split('\n').filter((line) => /^[EW]: /.test(line));
    assert.deepEqual(findings, [], result.stdout);
    assert.equal(result.code, 0, result.stdout + result.stderr);
  });

  it('installs with apt-get, and its menu entry and AppStream data pass their validators', async () => {
    await succeed('apt-get', ['install', '-y', '--no-install-recommends', deb]);
    for (const file of files) assert.ok(existsSync(file), `${file} is not installed`);
    await succeed('desktop-file-validate', [`/usr/share/applications/${id}.desktop`]);
    await succeed('appstreamcli', ['validate', '--no-net', `/usr/share/metainfo/${id}.metainfo.xml`]);
  });

  it('brings a manual page that tells the keys, the presets and the roster format, and a changelog of this version', async () => {
    // Wide enough that no phrase is broken over two lines.
    const manual = (await run('man', ['-P', 'cat', '/usr/share/man/man1/snipwell.1.gz'], { MANWIDTH: '300' })).stdout.replace(/\s+/g, ' ');
    for (const section of ['KEYS', 'FRAMING PRESETS', 'ROSTER FORMAT', 'Ctrl+Q', 'Passport 35 × 45 mm (ICAO)', 'Not in roster']) {
      assert.ok(manual.includes(section), `the manual page lacks ${section}`);
    }
    const changelog = await succeed('zcat', ['/usr/share/doc/snipwell/changelog.gz']);
    const version = (await succeed('dpkg-deb', ['--field', deb, 'Version'])).trim();
    assert.match(changelog.split('\n')[0], new RegExp(`^snipwell \\(${version.replaceAll('.', '\\.')}\\) `));
  });

  it('runs the installed program: its window opens as the application, and closing it ends it with 0', async () => {
    const app = launchApp({ display: xvfb.display, configHome: join(folder.path, 'config'), cacheHome: join(folder.path, 'cache'), binary: '/usr/bin/snipwell' });
    const env = { DISPLAY: xvfb.display };
    const window = await waitUntil(async () => (await run('xdotool', ['search', '--onlyvisible', '--name', '^Snipwell$'], env)).stdout.trim().split('\n')[0], {
      what: 'the Snipwell window',
      timeout: 60000,
    });
    // The class the menu entry's StartupWMClass names, so the shell matches the window to it.
    const wmClass = await run('xprop', ['-id', window, 'WM_CLASS'], env);
    assert.match(wmClass.stdout, new RegExp(`"${id}", "${id}"`));
    await requestClose(xvfb.display, 'Snipwell');
    const exit = await app.exited;
    assert.deepEqual(exit, { code: 0, signal: null }, app.stderr);
  });

  it('removes with apt-get and leaves none of its files behind', async () => {
    await succeed('apt-get', ['remove', '-y', 'snipwell']);
    const left = files.filter((file) => existsSync(file));
    assert.deepEqual(left, []);
  });
});
