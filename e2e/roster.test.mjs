// Names from a roster: choosing one on the settings screen, what a bad one is told, the names it
// gives, the chip for a photo it does not list, and the people left without a photo.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { openOnPhotos, makeFolder, waitForHeader } from './browser.mjs';
import { screenshotPath } from '../tests/screenshots.mjs';

describe('names from a roster', () => {
  let session;
  let page;
  let rosters;

  before(async () => {
    rosters = await makeFolder({
      'latin1.csv': Buffer.from('number,name\n1001,Zo\xe9\n', 'latin1'),
      'no-header.csv': '1001,Ada Lovelace\n',
      'huge.csv': '',
      'class.csv':
        '\uFEFFstudent_id;full_name;nickname\r\n1001;Ada Lovelace;Ada\r\n"S-17";"Turing, Alan";Al\r\n1001;Someone Else;X\r\n' +
        '4004;Grace Hopper;Amazing Grace\r\n5005;Edsger Dijkstra;E.W.\r\n',
    });
    // 200 MB that take no room on disk: the host refuses it by its size, before reading any of it.
    await fs.truncate(path.join(rosters, 'huge.csv'), 200_000_000);
    session = await openOnPhotos({ 'Ada 1001.png': [300, 400], 'Bob 2002.png': [300, 400], 'S-17.png': [300, 400] });
    page = session.page;
  });
  after(async () => {
    await session?.close();
    if (rosters) await fs.rm(rosters, { recursive: true, force: true });
  });

  const nameField = () => page.locator('footer input');
  const problem = () => page.locator('.page .problem');
  const save = () => page.getByRole('button', { name: 'Save settings' });

  test('a bad roster is told on the settings screen and cannot be saved; a good one shows what it holds', async () => {
    await waitForHeader(page, 'Snipwell 1 / 3 Ada 1001.png face detection off Settings');
    await nameField().waitFor();
    assert.equal(await nameField().inputValue(), '1001');
    await page.getByRole('button', { name: 'Settings' }).click();
    const chosen = [];
    const choose = async (file) => {
      session.host.pickFile = async (title, patterns) => (chosen.push([title, patterns.join(' ')]), path.join(rosters, file));
      await page.getByRole('button', { name: 'Choose roster…' }).click();
    };
    for (const [file, expected] of [
      ['latin1.csv', 'This roster is not UTF-8 text. Save it as "CSV UTF-8" (or UTF-8 text) and choose it again.'],
      ['no-header.csv', "The roster's first row must name its columns, for example: number,name"],
      ['gone.csv', /^Could not read the roster: /],
      ['huge.csv', 'This roster is too large to use: it is 200 MB; the largest accepted is 8 MB.'],
    ]) {
      await choose(file);
      await page.locator('.page .roster-file', { hasText: file }).waitFor();
      await page.locator('.page .problem').first().waitFor();
      if (typeof expected === 'string') assert.equal(await problem().innerText(), expected);
      else assert.match(await problem().innerText(), expected);
      assert.equal(await save().isDisabled(), true, file);
    }
    assert.deepEqual(chosen[0], ['Choose the roster file', '*.csv *.CSV *.tsv *.TSV *.txt *.TXT']);
    await choose('class.csv');
    await page.getByText('4 names in the roster. 1 row repeats a student_id listed above; the first row of each is used.').waitFor();
    assert.equal(await page.getByLabel('Match file names with').inputValue(), 'student_id');
    assert.equal(await page.getByLabel('Name from').inputValue(), 'full_name');
    assert.equal(await save().isEnabled(), true);
    await page.screenshot({ path: screenshotPath('snipwell-roster-settings'), fullPage: true });
  });

  test('names each listed photo from the roster once saved, and chips the photos it does not list', async () => {
    await save().click();
    await waitForHeader(page, 'Snipwell 1 / 3 Ada 1001.png face detection off Settings');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'Ada Lovelace');
    await page.keyboard.press('Enter');
    await waitForHeader(page, 'Snipwell 2 / 3 Bob 2002.png Not in roster face detection off Settings');
    await nameField().waitFor();
    assert.equal(await nameField().inputValue(), '2002');
    await page.keyboard.press('s');
    await waitForHeader(page, 'Snipwell 3 / 3 S-17.png face detection off Settings');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'Turing, Alan');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    assert.deepEqual((await fs.readdir(session.destination)).sort(), ['Ada Lovelace.jpg', 'Turing, Alan.jpg']);
    const settings = JSON.parse(await fs.readFile(path.join(session.config, 'settings.json'), 'utf8')).settings;
    assert.deepEqual(
      [settings.rosterFile, settings.rosterMatchColumn, settings.rosterNameColumn],
      [path.join(rosters, 'class.csv'), 'student_id', 'full_name'],
    );
  });

  test('the summary lists the people who got no photo', async () => {
    const missing = page.locator('.roster-missing');
    assert.equal(await missing.locator('summary').innerText(), 'Missing: 2 names');
    assert.equal(await missing.locator('li').first().isVisible(), false);
    await missing.locator('summary').click();
    assert.deepEqual(await missing.locator('li').allInnerTexts(), ['Grace Hopper 4004', 'Edsger Dijkstra 5005']);
    await page.screenshot({ path: screenshotPath('snipwell-roster-summary') });
  });

  test('removing the roster on the summary takes its keys out of the settings file and keeps the summary', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByText('4 names in the roster.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Remove roster' }).click();
    assert.equal(await page.locator('.page .roster-file').innerText(), 'no roster');
    await save().click();
    await page.getByRole('heading', { name: 'Settings' }).waitFor({ state: 'detached' });
    // The finished batch's summary keeps what was true of that batch.
    assert.equal(await page.locator('.roster-missing summary').innerText(), 'Missing: 2 names');
    const settings = JSON.parse(await fs.readFile(path.join(session.config, 'settings.json'), 'utf8')).settings;
    assert.deepEqual(Object.keys(settings).filter((key) => key.startsWith('roster')), []);
  });
});

describe('a roster that is gone at start', () => {
  let session;

  after(() => session?.close());

  test('names by the rule and says the roster is not loaded, with the reason as its tooltip', async () => {
    const settings = { rosterFile: '/nowhere/moved.csv', rosterMatchColumn: 'id', rosterNameColumn: 'name' };
    session = await openOnPhotos({ 'Ada 1001.png': [300, 400] }, settings);
    const { page } = session;
    await waitForHeader(page, 'Snipwell 1 / 1 Ada 1001.png roster not loaded face detection off Settings');
    await page.locator('footer input').waitFor();
    assert.equal(await page.locator('footer input').inputValue(), '1001');
    assert.match(await page.locator('header .chip', { hasText: 'roster not loaded' }).getAttribute('title'), /^Could not read the roster: /);
  });
});

describe('a roster too large at start', () => {
  let session;
  let folder;

  after(async () => {
    await session?.close();
    if (folder) await fs.rm(folder, { recursive: true, force: true });
  });

  test('names by the rule, and the chip says why the roster is not loaded', async () => {
    folder = await makeFolder({ 'huge.csv': '' });
    await fs.truncate(path.join(folder, 'huge.csv'), 200_000_000);
    const settings = { rosterFile: path.join(folder, 'huge.csv'), rosterMatchColumn: 'id', rosterNameColumn: 'name' };
    session = await openOnPhotos({ 'Ada 1001.png': [300, 400] }, settings);
    const { page } = session;
    await waitForHeader(page, 'Snipwell 1 / 1 Ada 1001.png roster not loaded face detection off Settings');
    await page.locator('footer input').waitFor();
    assert.equal(await page.locator('footer input').inputValue(), '1001');
    assert.equal(
      await page.locator('header .chip', { hasText: 'roster not loaded' }).getAttribute('title'),
      'This roster is too large to use: it is 200 MB; the largest accepted is 8 MB.',
    );
  });
});

describe('roster names that would mislead', () => {
  let session;
  let folder;

  after(async () => {
    await session?.close();
    if (folder) await fs.rm(folder, { recursive: true, force: true });
  });

  test('are proposed without line breaks, direction controls or a leading dot, and the hint says so', async () => {
    folder = await makeFolder({
      'names.csv': 'number,name\n5001,"Line\nFeed"\n5002,.hidden\n5003,"Nadia \u202E1234gpj.exe"\n',
    });
    const settings = { rosterFile: path.join(folder, 'names.csv'), rosterMatchColumn: 'number', rosterNameColumn: 'name' };
    session = await openOnPhotos({ 'A 5001.png': [300, 400], 'B 5002.png': [300, 400], 'C 5003.png': [300, 400] }, settings);
    const { page } = session;
    const nameField = page.locator('footer input');
    const hint = page.locator('footer .hint');
    const save = page.locator('footer .save');

    await waitForHeader(page, 'Snipwell 1 / 3 A 5001.png face detection off Settings');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'Line Feed');
    assert.equal(await hint.innerText(), '');
    await page.keyboard.press('Enter');

    await waitForHeader(page, 'Snipwell 2 / 3 B 5002.png face detection off Settings');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'hidden');
    assert.equal(await hint.innerText(), 'The dot at the start of the name was left out: the file would be hidden');
    assert.equal(await save.isEnabled(), true);
    // Typed back, the dot is refused and the hint says why.
    await nameField.fill('.hidden');
    assert.equal(await hint.innerText(), "A name can't start with a dot: the file would be hidden");
    assert.equal(await save.isDisabled(), true);
    await nameField.fill('Someone');
    assert.equal(await hint.innerText(), '', 'another name has no word on the proposal');
    await nameField.fill('hidden');
    assert.equal(await hint.innerText(), 'The dot at the start of the name was left out: the file would be hidden');
    await page.keyboard.press('Enter');

    await waitForHeader(page, 'Snipwell 3 / 3 C 5003.png face detection off Settings');
    await page.waitForFunction(() => document.querySelector('footer input')?.value === 'Nadia 1234gpj.exe');
    await nameField.fill('Nadia \u202E1234gpj.exe');
    assert.equal(await hint.innerText(), "A name can't contain a right-to-left override (U+202E)");
    assert.equal(await save.isDisabled(), true);
    await nameField.fill('Nadia 1234gpj.exe');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Batch finished' }).waitFor();
    assert.deepEqual((await fs.readdir(session.destination)).sort(), ['Line Feed.jpg', 'Nadia 1234gpj.exe.jpg', 'hidden.jpg']);
  });
});
