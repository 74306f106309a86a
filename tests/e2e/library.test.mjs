// The profiles page, the save dialog and opening presets and saved profiles,
// in a real browser against the real native side with the stand-in driver.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import {
  NO_HOST,
  accessibility,
  cleanInBothThemes,
  driverImage,
  hasHost,
  idle,
  posts,
  settleTheme,
  browserSessions,
  text,
} from './harness.mjs';

const skip = !hasHost && NO_HOST;

// Each test has a host of its own, so a fresh data folder.
const { session } = browserSessions();

const profilesFolder = (host) => join(host.data, 'Kelvane', 'profiles');
const profileFile = (host, name) =>
  join(profilesFolder(host), `p-${Buffer.from(name.trim().toLowerCase(), 'utf8').toString('hex')}.json`);

// The profiles page with its list and previews settled.
async function openLibrary(page) {
  await page.click('.nav[data-page="library"]');
  await listed(page);
}

function listed(page) {
  return page.waitForFunction(
    () =>
      document.getElementById('savedList').getAttribute('aria-busy') === 'false' &&
      [...document.querySelectorAll('#factoryList .spark')].every((box) => box.getAttribute('aria-busy') === 'false'),
  );
}

// What the saved list shows: one line per row (name and second line), or the
// empty card's or the error line's text.
function savedRows(page) {
  return page.evaluate(() =>
    [...document.getElementById('savedList').children].map((row) =>
      row.classList.contains('saved-row')
        ? `${row.querySelector('strong').textContent} | ${row.querySelector('.saved-meta').textContent}`
        : `${row.className}: ${row.textContent}`,
    ),
  );
}

// Profile files written as the program writes them, from one saved through the page.
function writeProfiles(host, template, entries) {
  for (const { name, profile = null, saved } of entries) {
    writeFileSync(profileFile(host, name), JSON.stringify({ ...template, name, profile, saved }));
  }
}

// The rows' names, in the order shown.
const savedNames = (page) => page.$$eval('#savedList .saved-row strong', (all) => all.map((name) => name.textContent));

const focusedLabel = (page) => page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.id);

async function saveAs(page, name) {
  await page.locator('#profileName').fill(name);
  await page.locator('#profileName').press('Enter');
}

test('saving: the file, the list row, the dialog texts and the blocked cases', { skip }, async (t) => {
  const { page, host, posted, replied } = await session(t);
  await openLibrary(page);
  assert.deepEqual(await savedRows(page), [
    'empty-card: Пока нет сохранённых профилейСохраните текущие настройки, чтобы вернуться к ним позже.',
  ]);
  await cleanInBothThemes(page, 'the profiles page with no saved profile');

  // From the editor: a changed sensitivity and rotation, saved by Enter.
  await page.click('.nav[data-page="curve"]');
  await page.fill('#sense', '1.5');
  await page.locator('#advanced summary').click();
  await page.fill('#rotation', '-2.5');
  await idle(page);
  await page.click('#saveBtn');
  assert.equal(await page.isVisible('#modal'), true);
  assert.equal(await text(page, '#modalTitle'), 'Сохранить профиль');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'profileName', 'the name field takes the focus');
  assert.equal(await page.getAttribute('#profileName', 'placeholder'), 'Например, Рабочая мышь');
  assert.equal(await page.getAttribute('#profileName', 'autocomplete'), 'off');
  assert.deepEqual(await accessibility(page), [], 'the save dialog, light theme');
  // The theme button is behind the open dialog: closed, switched, opened again.
  await page.keyboard.press('Escape');
  await page.click('#themeBtn');
  await settleTheme(page);
  await page.click('#saveBtn');
  assert.deepEqual(await accessibility(page), [], 'the save dialog, dark theme');
  await saveAs(page, '  Рабочая  ');
  await page.waitForSelector('#modal', { state: 'hidden' });
  assert.equal(await text(page, '#snack'), 'Профиль сохранён');
  const file = profileFile(host, 'Рабочая');
  assert.equal(existsSync(file), true, `${file} was written`);
  const stored = JSON.parse(readFileSync(file, 'utf8'));
  assert.equal(stored.name, 'Рабочая', 'the trimmed name as typed');
  assert.equal(stored.edit.sensitivity, 1.5);
  assert.equal(stored.edit.rotation, -2.5);

  await openLibrary(page);
  assert.deepEqual(await savedRows(page), ['Рабочая | Без ускорения · 1,50× · -2,5°']);

  // From the profiles page: the native side's refusals show in the dialog,
  // which stays open with the typed text; the button works again.
  const refusals = [
    ['', 'Введите имя профиля длиной до 96 байт.'],
    ['   ', 'Введите имя профиля длиной до 96 байт.'],
    ['РАБОЧАЯ', 'Такой профиль уже есть. Выберите другое имя.'],
  ];
  await page.click('#librarySave');
  for (const [name, refusal] of refusals) {
    await saveAs(page, name);
    await posts(posted, (call) => call.op === 'save' && call.args.name === name, 1, `the save of ${JSON.stringify(name)}`);
    await replied(JSON.parse(posted.at(-1)).id);
    assert.equal(await text(page, '#modal .dialog-error'), refusal, `the name ${JSON.stringify(name)}`);
    assert.equal(await page.isVisible('#modal'), true);
    assert.equal(await page.inputValue('#profileName'), name);
    assert.equal(await page.isEnabled('#modalActions .primary'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'profileName');
  }
  assert.deepEqual(await accessibility(page), [], 'the dialog showing a refusal');

  // 65 characters cannot be typed.
  await page.locator('#profileName').fill('');
  await page.locator('#profileName').pressSequentially('м'.repeat(65));
  assert.equal(await page.inputValue('#profileName'), 'м'.repeat(64));
  // A second profile by the button; the open page lists it.
  await page.locator('#profileName').fill('Игровая');
  await page.click('#modalActions .primary');
  await page.waitForSelector('#modal', { state: 'hidden' });
  await listed(page);
  assert.deepEqual(await savedRows(page), [
    'Игровая | Без ускорения · 1,50× · -2,5°',
    'Рабочая | Без ускорения · 1,50× · -2,5°',
  ]);
  await cleanInBothThemes(page, 'the profiles page with saved profiles');

  // A rejected field: no dialog, the field's message in the snack bar.
  await page.click('.nav[data-page="curve"]');
  await page.fill('#sense', '');
  assert.equal(await page.isDisabled('#saveBtn'), true);
  await page.click('.nav[data-page="library"]');
  await page.click('#librarySave');
  assert.equal(await text(page, '#snack'), 'Проверьте поле «Чувствительность, точное значение».');
  assert.equal(await page.isVisible('#modal'), false);
});

test('a broken profile file shows the native message in place of the list', { skip }, async (t) => {
  const { page, host } = await session(t);
  mkdirSync(profilesFolder(host), { recursive: true });
  const broken = join(profilesFolder(host), 'x.json');
  writeFileSync(broken, '{"name": ');
  writeFileSync(join(profilesFolder(host), 'notes.txt'), 'not a profile');
  await openLibrary(page);
  const rows = await savedRows(page);
  assert.equal(rows.length, 1);
  assert.match(rows[0], /^inline-error: Не удалось прочитать или сохранить профили\. .*x\.json · /);
  assert.equal(await page.getAttribute('#savedList .inline-error', 'role'), 'status');
  await cleanInBothThemes(page, 'the profiles page with a listing error');

  rmSync(broken);
  await page.click('.nav[data-page="curve"]');
  await openLibrary(page);
  assert.deepEqual(await savedRows(page), [
    'empty-card: Пока нет сохранённых профилейСохраните текущие настройки, чтобы вернуться к ним позже.',
  ]);
});

test('opening presets and saved profiles, with the dirty-editor question, then applying', { skip }, async (t) => {
  const { page, host, posted } = await session(t);
  await openLibrary(page);
  // A clean editor opens at once.
  await page.click('#factoryList .preset:nth-child(1) button');
  assert.equal(await page.isVisible('#page-curve'), true);
  assert.equal(
    await text(page, '#snack'),
    'Профиль «Естественный» открыт в редакторе. В драйвер пока ничего не записано: нажмите «Применить».',
  );
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'modeSelect', 'the focus is not lost');
  assert.equal(await page.inputValue('#modeSelect'), '2');
  assert.equal(await page.isVisible('#dirtyDot'), true, 'the opened edit counts as a change');
  await idle(page);
  assert.equal(await page.isEnabled('#applyBtn'), true);

  // Dirty now: opening asks first, and cancelling leaves the draft.
  await page.fill('#sense', '2.25');
  await idle(page);
  await page.click('.nav[data-page="library"]');
  await listed(page);
  await page.click('#factoryList .preset:nth-child(2) button');
  assert.equal(await text(page, '#modalTitle'), 'Открыть профиль?');
  assert.equal(await text(page, '#modalBody'), 'Текущая правка в редакторе будет заменена.');
  assert.deepEqual(await accessibility(page), [], 'the question');
  await page.click('#modalActions .text');
  assert.equal(await page.isVisible('#page-library'), true);
  await page.click('.nav[data-page="curve"]');
  assert.equal(await page.inputValue('#sense'), '2,25');
  assert.equal(await page.inputValue('#modeSelect'), '2');

  // Save this draft, then open the second preset after confirming.
  await page.click('#saveBtn');
  await saveAs(page, 'Быстрая');
  await page.waitForSelector('#modal', { state: 'hidden' });
  await page.click('.nav[data-page="library"]');
  await listed(page);
  await page.click('#factoryList .preset:nth-child(2) button');
  assert.equal(await text(page, '#modalActions .primary'), 'Открыть');
  await page.click('#modalActions .primary');
  assert.equal(await text(page, '#snack'), 'Профиль «Линейный» открыт в редакторе. В драйвер пока ничего не записано: нажмите «Применить».');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'modeSelect', 'the focus is not lost');
  assert.equal(await page.inputValue('#modeSelect'), 'linear');
  assert.equal(await page.inputValue('#sense'), '1');

  // The saved profile opens (after the question: the preset made the editor dirty).
  await page.click('.nav[data-page="library"]');
  await listed(page);
  await page.click('#savedList .saved-row [data-act="open"]');
  await page.click('#modalActions .primary');
  assert.match(await text(page, '#snack'), /^Профиль «Быстрая» открыт в редакторе\. В драйвер пока ничего не записано/);
  assert.equal(await page.inputValue('#modeSelect'), '2');
  assert.equal(await page.inputValue('#sense'), '2,25');

  // Applying it writes it to the driver.
  await idle(page);
  await page.click('#applyBtn');
  await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Настройки применены'));
  const image = driverImage(host);
  const profile = 40;
  assert.equal(image.readInt32LE(profile + 544), 2, 'X mode: natural');
  assert.equal(image.readDoubleLE(profile + 4952), 2250, 'output DPI: 2.25 × 1000');
  assert.equal(posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'apply').length, 1);
  assert.equal(await page.isVisible('#dirtyDot'), false);
});

test('previews: three cards drawn from curve replies, recoloured by the theme, a failure as tooltip', { skip }, async (t) => {
  const failure = 'Кривая недоступна для предпросмотра.';
  const { page, posted } = await session(t, {
    answer: (call) => (call.op === 'curve' && call.args.edit.x.mode === 6 ? { ok: false, error: failure } : undefined),
  });
  await openLibrary(page);
  const cards = await page.evaluate(() =>
    [...document.querySelectorAll('#factoryList .preset')].map((card) => [
      card.querySelector('h3').textContent,
      card.querySelector('p').textContent,
      card.querySelector('button').textContent,
    ]),
  );
  assert.deepEqual(cards, [
    ['Естественный', 'Плавный выход на предел', 'В редактор'],
    ['Линейный', 'Равномерный рост множителя', 'В редактор'],
    ['Без ускорения', 'Постоянная чувствительность', 'В редактор'],
  ]);
  const curveCalls = posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'curve');
  assert.equal(curveCalls.length, 3);
  for (const c of curveCalls) assert.deepEqual([c.args.slot, c.args.range], [0, 50]);

  // The most used colour of each preview other than its box.
  const lineColours = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('#factoryList canvas')].map((canvas) => {
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const counts = new Map();
        for (let i = 0; i < data.length; i += 4) {
          if (data[i + 3] < 250) continue; // the grid and the empty box are see-through
          const key = `${data[i]},${data[i + 1]},${data[i + 2]}`;
          counts.set(key, (counts.get(key) ?? 0) + 1);
        }
        return [...counts].sort((a, b) => b[1] - a[1])[0]?.[0] ?? 'empty';
      }),
    );
  const titles = () => page.$$eval('#factoryList canvas', (all) => all.map((c) => c.title));
  assert.deepEqual(await lineColours(), ['92,71,172', '23,77,60', 'empty'], 'light: primary, mint text, failed');
  assert.deepEqual(await titles(), ['', '', failure]);
  await page.click('#themeBtn');
  await settleTheme(page);
  assert.deepEqual(await lineColours(), ['199,184,255', '198,234,217', 'empty'], 'dark: recoloured');
});

test('quick navigation never shows a stale profile list', { skip }, async (t) => {
  let first = true;
  const { page, host, posted, release, replied } = await session(t, {
    hold: (textPosted) => {
      if (JSON.parse(textPosted).op !== 'library' || !first) return false;
      first = false;
      return true;
    },
  });
  await page.click('#saveBtn');
  await saveAs(page, 'Новый');
  await page.waitForSelector('#modal', { state: 'hidden' });
  // The first listing is held back; a second one, started by coming back, shows the profile.
  await page.click('.nav[data-page="library"]');
  assert.equal(await text(page, '#savedList'), 'Загрузка профилей…');
  await page.click('.nav[data-page="curve"]');
  await openLibrary(page);
  assert.deepEqual(await savedRows(page), ['Новый | Без ускорения · 1,00× · 0°']);
  // The held listing is answered only now, after the file is gone, and is dropped.
  rmSync(profileFile(host, 'Новый'));
  const libraryIds = posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'library').map((c) => c.id);
  assert.equal(libraryIds.length, 2);
  release();
  await replied(libraryIds[0]);
  assert.deepEqual(await savedRows(page), ['Новый | Без ускорения · 1,00× · 0°']);
});

test('a pending save cannot be sent twice', { skip }, async (t) => {
  const { page, posted, release } = await session(t, { hold: (textPosted) => JSON.parse(textPosted).op === 'save' });
  await page.click('#saveBtn');
  await page.fill('#profileName', 'Один раз');
  await page.press('#profileName', 'Enter');
  assert.equal(await page.isDisabled('#modalActions .primary'), true, 'disabled while the save is under way');
  await page.press('#profileName', 'Enter');
  await page.click('#modalActions .primary', { force: true });
  assert.equal(posted.filter((p) => JSON.parse(p).op === 'save').length, 1);
  release();
  await page.waitForSelector('#modal', { state: 'hidden' });
  assert.equal(await text(page, '#snack'), 'Профиль сохранён');
});

// Saved through the page once: the file the others are written from.
async function firstProfile(page, host, posted, name) {
  await page.click('#saveBtn');
  await saveAs(page, name);
  await page.waitForSelector('#modal', { state: 'hidden' });
  const stored = JSON.parse(readFileSync(profileFile(host, name), 'utf8'));
  const sent = posted.map((p) => JSON.parse(p)).find((call) => call.op === 'save');
  return { stored, sent };
}

const NOON = Date.UTC(2026, 0, 15, 12, 30); // the same day in every time zone a test runs in
const DAY = 86_400_000;

test('finding saved profiles: dates and driver profiles shown, words filtered, orders, long lists', { skip }, async (t) => {
  const { page, host, posted } = await session(t);
  const { stored, sent } = await firstProfile(page, host, posted, 'Базовый');
  assert.equal(typeof sent.args.profile, 'string', 'the save names the driver profile it came from');
  assert.equal(stored.profile, sent.args.profile);
  const driverProfile = stored.profile;
  const { edit } = stored;
  writeProfiles(host, { edit }, [
    { name: 'Базовый', profile: driverProfile, saved: NOON },
    { name: 'Ёжик в тумане', profile: 'Игры', saved: NOON + DAY },
    { name: 'Café Office', saved: NOON + 2 * DAY },
    { name: 'Мышь игровая 2', profile: 'Работа', saved: NOON + 3 * DAY },
    ...Array.from({ length: 126 }, (_, at) => ({ name: `Запас ${String(at).padStart(3, '0')}`, saved: NOON - (at + 1) * DAY })),
  ]);
  await openLibrary(page);
  assert.equal(await text(page, '#savedCount'), 'Сохранено профилей: 130');
  assert.equal(await page.locator('#savedList .saved-row').count(), 100, 'a long list is drawn a page at a time');
  assert.equal(await text(page, '#savedMore'), 'Показать ещё 30 из 30');
  const origin = await text(page, '#savedList .saved-row:has-text("Базовый") .saved-origin');
  assert.match(origin, new RegExp(`^Сохранён 15 января 2026 г\\.,? (в )?\\d\\d:\\d\\d · профиль драйвера «${driverProfile}»$`));

  // «Показать ещё» by keyboard: the focus goes to the first row it adds.
  await page.focus('#savedMore');
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#savedList .saved-row').count(), 130);
  assert.equal(await page.isHidden('#savedMore'), true);
  assert.equal(await focusedLabel(page), 'Открыть: Запас 098');
  // Cyrillic names first, then Latin ones, as a Russian reader orders them.
  assert.deepEqual((await savedNames(page)).slice(-2), ['Мышь игровая 2', 'Café Office']);
  assert.match(await text(page, '#savedList .saved-row:has-text("Café") .saved-origin'), /^Сохранён 17 января 2026 г\.,? (в )?\d\d:\d\d$/);

  // Words in any order, any case, accents and «ё» ignored; the rest of the list hidden.
  const cases = [
    ['ЕЖИК', ['Ёжик в тумане']],
    ['cafe office', ['Café Office']],
    ['игровая мышь', ['Мышь игровая 2']],
    ['игр', ['Ёжик в тумане', 'Мышь игровая 2']],
    [driverProfile.slice(0, 4).toUpperCase(), ['Базовый']],
    ['запас 12', ['Запас 012', 'Запас 112', 'Запас 120', 'Запас 121', 'Запас 122', 'Запас 123', 'Запас 124', 'Запас 125']],
  ];
  for (const [query, names] of cases) {
    await page.fill('#savedFind', query);
    assert.deepEqual(await savedNames(page), names, `the query ${query}`);
    assert.equal(await text(page, '#savedCount'), `Найдено: ${names.length} из 130`);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'savedFind', 'typing keeps the focus');
  }
  await page.fill('#savedFind', 'нет такого');
  assert.equal(await text(page, '#savedCount'), 'Найдено: 0 из 130');
  assert.equal(await text(page, '#savedList'), 'Ничего не найденоИзмените запрос или очистите поле поиска.');

  // Newest first, by keyboard on the order box.
  await page.fill('#savedFind', 'а');
  await page.focus('#savedSort');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.inputValue('#savedSort'), 'date');
  assert.deepEqual((await savedNames(page)).slice(0, 4), ['Мышь игровая 2', 'Ёжик в тумане', 'Базовый', 'Запас 000']);
  await page.fill('#savedFind', '');
  assert.equal(await text(page, '#savedCount'), 'Сохранено профилей: 130');
  await page.fill('#savedFind', 'игр');
  await cleanInBothThemes(page, 'the profiles page filtered');
});

test('renaming and deleting saved profiles, the way back from the snack bar, the last applied record left alone', { skip }, async (t) => {
  const { page, host, posted } = await session(t);
  const { stored } = await firstProfile(page, host, posted, 'Первый');
  writeProfiles(host, { edit: stored.edit }, [
    { name: 'Второй', profile: 'Игры', saved: NOON },
    { name: 'Третий', saved: NOON + DAY },
  ]);
  // An apply leaves the last-applied record, listed without a file.
  await page.fill('#sense', '1.25');
  await idle(page);
  await page.click('#applyBtn');
  await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Настройки применены'));
  await openLibrary(page);
  const acts = () =>
    page.$$eval('#savedList .saved-row', (all) =>
      all.map((row) => `${row.querySelector('strong').textContent}: ${[...row.querySelectorAll('[data-act]')].map((b) => b.textContent).join(', ')}`),
    );
  const listedActs = await acts();
  assert.equal(listedActs.length, 4);
  for (const name of ['Первый', 'Второй', 'Третий']) {
    assert.ok(listedActs.includes(`${name}: Сравнить, Открыть, Открыть и применить, Переименовать, Удалить`), name);
  }
  assert.equal(
    listedActs.filter((line) => line.endsWith(': Сравнить, Открыть, Открыть и применить')).length,
    1,
    'the last applied record is neither renamed nor deleted',
  );

  // Renaming by keyboard: the refusals show at the field, which keeps the text and the focus.
  await page.focus('[aria-label="Переименовать: Второй"]');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Новое название профиля «Второй»');
  assert.equal(await page.inputValue('.rename-form input'), 'Второй');
  for (const [name, refusal] of [
    ['  ', 'Введите имя профиля длиной до 96 байт.'],
    ['ТРЕТИЙ', 'Такой профиль уже есть. Выберите другое имя.'],
  ]) {
    await page.fill('.rename-form input', name);
    await page.keyboard.press('Enter');
    await page.waitForFunction((want) => document.getElementById('renameStatus')?.textContent === want, refusal);
    assert.equal(await page.getAttribute('.rename-form input', 'aria-invalid'), 'true');
    assert.equal(await page.inputValue('.rename-form input'), name);
    assert.equal(await page.evaluate(() => document.activeElement.closest('.rename-form') !== null), true);
  }
  await cleanInBothThemes(page, 'a refused rename');
  // Escape leaves the name as it was and the focus on its button.
  await page.focus('.rename-form input');
  await page.keyboard.press('Escape');
  assert.equal(await page.locator('.rename-form').count(), 0);
  assert.equal(await focusedLabel(page), 'Переименовать: Второй');
  await page.keyboard.press('Enter');
  await page.fill('.rename-form input', 'Второй игровой');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Переименовать: Второй игровой');
  assert.equal(existsSync(profileFile(host, 'Второй')), false);
  const renamed = JSON.parse(readFileSync(profileFile(host, 'Второй игровой'), 'utf8'));
  assert.deepEqual([renamed.name, renamed.profile, renamed.saved], ['Второй игровой', 'Игры', NOON]);
  assert.equal(await text(page, '#snack'), 'Профиль «Второй» переименован в «Второй игровой»');

  // Deleting: the file goes, the focus takes the next row, and «Отменить» gives it back byte for byte.
  const file = profileFile(host, 'Третий');
  const bytes = readFileSync(file);
  const before = await savedNames(page);
  const at = before.indexOf('Третий');
  await page.focus('[aria-label="Удалить: Третий"]');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Профиль «Третий» удалён'));
  await listed(page);
  assert.equal(existsSync(file), false);
  assert.deepEqual(await savedNames(page), before.filter((name) => name !== 'Третий'));
  const next = before.filter((name) => name !== 'Третий')[Math.min(at, before.length - 2)];
  await page.waitForFunction((want) => document.activeElement?.getAttribute('aria-label') === want, `Открыть: ${next}`);
  assert.equal(await text(page, '#snack .snack-action'), 'Отменить');
  await cleanInBothThemes(page, 'the delete snack bar');
  await page.focus('#snack .snack-action');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('snack').textContent === 'Профиль «Третий» возвращён');
  const restore = posted.map((p) => JSON.parse(p)).find((call) => call.op === 'restore');
  assert.equal(typeof restore.args.trash, 'string');
  await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Открыть: Третий');
  assert.deepEqual(readFileSync(file), bytes);
  assert.deepEqual(await savedNames(page), before);

  // A file already gone: the native text, and the list shows what is there.
  rmSync(profileFile(host, 'Первый'));
  await page.click('[aria-label="Удалить: Первый"]');
  await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Профиль не найден'));
  await page.waitForFunction(() => !document.querySelector('[aria-label="Удалить: Первый"]'));
});

test('open and apply in one step, asked first over a changed draft', { skip }, async (t) => {
  const { page, host, posted } = await session(t);
  const { stored } = await firstProfile(page, host, posted, 'Основа');
  writeProfiles(host, { edit: { ...stored.edit, sensitivity: 2.5 } }, [{ name: 'Быстрая', saved: NOON }]);
  await openLibrary(page);
  await page.click('[aria-label="Открыть и применить: Быстрая"]');
  await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Настройки применены'));
  assert.equal(await page.isVisible('#page-curve'), true);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'modeSelect', 'the focus is not lost');
  assert.equal(driverImage(host).readDoubleLE(40 + 4952), 2500, 'output DPI: 2.5 × 1000');
  assert.equal(await page.isVisible('#dirtyDot'), false);

  // A changed draft: asked first; cancelling writes nothing.
  await page.fill('#sense', '1.75');
  await idle(page);
  await page.click('.nav[data-page="library"]');
  await listed(page);
  await page.click('[aria-label="Открыть и применить: Основа"]');
  assert.equal(await text(page, '#modalTitle'), 'Открыть и применить профиль?');
  assert.equal(await text(page, '#modalBody'), 'Текущая правка в редакторе будет заменена, а профиль записан в драйвер.');
  await page.click('#modalActions .text');
  const applies = () => posted.filter((p) => JSON.parse(p).op === 'apply').length;
  assert.equal(applies(), 1);
  await page.click('[aria-label="Открыть и применить: Основа"]');
  await page.click('#modalActions .primary');
  await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Настройки применены'));
  assert.equal(applies(), 2);
  assert.equal(driverImage(host).readDoubleLE(40 + 4952), 1000 * stored.edit.sensitivity);
});
