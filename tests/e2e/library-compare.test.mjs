// Comparing a saved profile with the draft on the profiles page, in a real
// browser against the real native side with the stand-in driver: the curve
// and its legend, the fields that would change, and that nothing is written.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { NO_HOST, browserSessions, cleanInBothThemes, driverImage, hasHost, idle, text } from './harness.mjs';

const skip = !hasHost && NO_HOST;
const { session } = browserSessions();

const profilesFolder = (host) => join(host.data, 'Kelvane', 'profiles');
const profileFile = (host, name) =>
  join(profilesFolder(host), `p-${Buffer.from(name.trim().toLowerCase(), 'utf8').toString('hex')}.json`);

// Operations that change the driver or the files.
const WRITES = ['apply', 'undo', 'device_apply', 'raw_mode', 'save', 'rename', 'delete', 'restore'];

// The draft's edit as the page first sent it for its curve: the driver's profile.
function firstEdit(posted) {
  const sent = posted.map((line) => JSON.parse(line)).find((call) => call.op === 'response_curve');
  return structuredClone(sent.args.edit);
}

// A natural curve, faster, turned, and one with separate axes.
function fastProfile(base) {
  const edit = structuredClone(base);
  edit.sensitivity = 1.75;
  edit.rotation = -2.5;
  Object.assign(edit.x, { mode: 2, decay: 0.1, limit: 1.5, offset: 0.5 });
  return edit;
}

function splitProfile(base) {
  const edit = structuredClone(base);
  edit.whole = false;
  edit.y.mode = 0;
  edit.y.acceleration = 0.02;
  edit.y.offset = 0;
  edit.y.exponent = 2.5;
  edit.y.cap_mode = 2;
  edit.y.cap_out = 2;
  return edit;
}

function writeProfile(host, name, edit) {
  mkdirSync(profilesFolder(host), { recursive: true });
  writeFileSync(profileFile(host, name), JSON.stringify({ name, edit, profile: null, saved: Date.UTC(2026, 0, 15) }));
}

// Every file under the data folder with its bytes.
function dataFiles(host) {
  return Object.fromEntries(
    readdirSync(host.data, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => [join(entry.parentPath, entry.name), readFileSync(join(entry.parentPath, entry.name), 'hex')]),
  );
}

async function openLibrary(page) {
  await page.click('.nav[data-page="library"]');
  await page.waitForFunction(() => document.getElementById('savedList').getAttribute('aria-busy') === 'false');
}

const compareButton = (name) => `#savedList .saved-row:has(strong:text-is("${name}")) [data-act="compare"]`;

// The card shows `name` with its reply in and the plot drawn.
async function compared(page, name) {
  await page.waitForFunction(
    (shown) =>
      !document.getElementById('compareCard').hidden &&
      document.getElementById('compareCard').getAttribute('aria-busy') === 'false' &&
      document.getElementById('compareName').textContent === shown,
    `«${name}»`,
  );
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// The changes list as "label: from → to" lines (what a screen reader gets
// has ", станет " in place of the arrow).
const changes = (page) =>
  page.$$eval('#compareChanges li', (items) =>
    items.map((item) =>
      item.classList.contains('change-none')
        ? item.textContent
        : `${item.querySelector('.change-label').textContent}: ${item.querySelector('.change-from').textContent} → ${item.querySelector('.change-to').textContent}`,
    ),
  );

// How many pixels of the compare plot are drawn in each of the curves' colours.
const plotColours = (page) =>
  page.evaluate(() => {
    const canvas = document.getElementById('comparePlot');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const near = (i, [r, g, b]) => Math.abs(data[i] - r) + Math.abs(data[i + 1] - g) + Math.abs(data[i + 2] - b) < 40;
    const counts = { saved: 0, draft: 0 };
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] < 200) continue;
      if (near(i, [255, 180, 84])) counts.saved += 1;
      else if (near(i, [187, 170, 250])) counts.draft += 1;
    }
    return counts;
  });

test('a saved profile compared: its curve and legend beside the draft and the applied one, the changed fields, nothing written', { skip }, async (t) => {
  const { page, host, posted } = await session(t);
  const base = firstEdit(posted);
  writeProfile(host, 'Быстрая', fastProfile(base));
  writeProfile(host, 'Раздельная', splitProfile(base));

  // A changed draft: the applied curve shows behind it.
  await page.fill('#sense', '1,2');
  await idle(page);
  const driverBefore = driverImage(host);
  const filesBefore = dataFiles(host);
  const postedBefore = posted.length;

  await openLibrary(page);
  assert.equal(await page.getAttribute(compareButton('Быстрая'), 'aria-expanded'), 'false');
  assert.equal(await page.isHidden('#compareCard'), true);
  await page.click(compareButton('Быстрая'));
  await compared(page, 'Быстрая');
  assert.equal(await page.getAttribute(compareButton('Быстрая'), 'aria-expanded'), 'true');
  assert.equal(
    await page.evaluate(() => document.getElementById('compareCard').previousElementSibling.querySelector('strong').textContent),
    'Быстрая',
    'the card opens under its row',
  );
  assert.equal(await text(page, '#compareTitle'), '«Быстрая»');
  assert.equal(await page.isVisible('#compareApplied'), true, 'the applied curve has its legend entry');
  assert.equal(
    await page.getAttribute('#comparePlot', 'aria-label'),
    'График отклика: текущая правка, применённая кривая и профиль «Быстрая»',
  );
  const drawn = await plotColours(page);
  assert.ok(drawn.saved > 150, `the compared curve is drawn in its own colour (${drawn.saved} pixels)`);
  assert.ok(drawn.draft > 150, `the draft's curve is drawn beside it (${drawn.draft} pixels)`);
  assert.deepEqual(await changes(page), [
    'Чувствительность: 1,2× → 1,75×',
    'Режим ускорения: Без ускорения → Естественный',
    'Скорость затухания: — → 0,1',
    'Предельный множитель: — → 1,5',
    'Входное смещение, отсч./мс: — → 0,5',
    'Поворот осей, °: 0 → -2,5',
  ]);
  const call = JSON.parse(posted.findLast((line) => JSON.parse(line).op === 'preview'));
  assert.deepEqual(call.args, { file: 'p-d0b1d18bd181d182d180d0b0d18f.json', slot: 0, range: 50 });
  await cleanInBothThemes(page, 'the profiles page comparing a profile');

  // Separate axes: each axis says which it is.
  await page.click(compareButton('Раздельная'));
  await compared(page, 'Раздельная');
  assert.equal(await page.getAttribute(compareButton('Быстрая'), 'aria-expanded'), 'false');
  assert.deepEqual(await changes(page), [
    'Чувствительность: 1,2× → 1×',
    'Обработка осей: Совместно → Раздельно',
    'Режим ускорения, ось Y: Без ускорения → Классический',
    'Тип ограничения, ось Y: — → По выходу',
    'Ускорение, ось Y: — → 0,02',
    'Входное смещение, отсч./мс, ось Y: — → 0',
    'Показатель степени, ось Y: — → 2,5',
    'Выходной предел, ×, ось Y: — → 2',
  ]);

  // The same button again ends the comparison; so does the card's own, which
  // gives the focus back to the row.
  await page.click(compareButton('Раздельная'));
  await page.waitForSelector('#compareCard', { state: 'hidden' });
  assert.equal(await page.getAttribute(compareButton('Раздельная'), 'aria-expanded'), 'false');
  await page.click(compareButton('Быстрая'));
  await compared(page, 'Быстрая');
  await page.click('#compareClose');
  await page.waitForSelector('#compareCard', { state: 'hidden' });
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Сравнить с правкой: Быстрая');
  await page.keyboard.press('Enter');
  await compared(page, 'Быстрая');
  await page.locator('#compareClose').focus();
  await page.keyboard.press('Escape');
  await page.waitForSelector('#compareCard', { state: 'hidden' });

  // Nothing was written anywhere, and the draft is as it was.
  const sent = posted.slice(postedBefore).map((line) => JSON.parse(line).op);
  assert.deepEqual(sent.filter((op) => WRITES.includes(op)), []);
  assert.ok(sent.includes('preview'));
  assert.deepEqual(driverImage(host), driverBefore, 'the driver holds what it held');
  assert.deepEqual(dataFiles(host), filesBefore, 'no file was written');
  await page.click('.nav[data-page="curve"]');
  assert.equal(await page.inputValue('#sense'), '1,2');
});

test('a late reply for an earlier choice draws nothing; a profile gone meanwhile says so', { skip }, async (t) => {
  let held = 0;
  const { page, host, posted, release, replied } = await session(t, {
    // The first profile chosen is read slowly.
    hold: (line) => JSON.parse(line).op === 'preview' && (held += 1) === 1,
  });
  const base = firstEdit(posted);
  writeProfile(host, 'Быстрая', fastProfile(base));
  writeProfile(host, 'Раздельная', splitProfile(base));
  await openLibrary(page);

  await page.click(compareButton('Быстрая'));
  await page.waitForFunction(() => document.getElementById('compareCard').getAttribute('aria-busy') === 'true');
  await page.click(compareButton('Раздельная'));
  await compared(page, 'Раздельная');
  const shown = await changes(page);
  const picture = await page.evaluate(() => document.getElementById('comparePlot').toDataURL());
  const late = JSON.parse(posted.find((line) => JSON.parse(line).op === 'preview')).id;
  release();
  await replied(late);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.equal(await text(page, '#compareName'), '«Раздельная»');
  assert.deepEqual(await changes(page), shown);
  assert.equal(await page.evaluate(() => document.getElementById('comparePlot').toDataURL()), picture, 'the plot is unchanged');
  assert.equal(await page.getAttribute(compareButton('Быстрая'), 'aria-expanded'), 'false');

  // Deleted behind the page's back: the card says so, in place of a curve.
  rmSync(profileFile(host, 'Быстрая'));
  await page.click(compareButton('Быстрая'));
  await page.waitForFunction(() => document.getElementById('compareCard').getAttribute('aria-busy') === 'false');
  assert.equal(
    await text(page, '#compareError'),
    'Профиль не найден: возможно, его уже удалили или переименовали. Обновите список.',
  );
  assert.equal(await page.isVisible('#compareError'), true);
  assert.deepEqual(await changes(page), []);
});
