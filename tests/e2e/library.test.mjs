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
  assert.equal(await text(page, '#snack'), 'Профиль «Естественный» открыт в редакторе');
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
  assert.equal(await text(page, '#snack'), 'Профиль «Линейный» открыт в редакторе');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'modeSelect', 'the focus is not lost');
  assert.equal(await page.inputValue('#modeSelect'), 'linear');
  assert.equal(await page.inputValue('#sense'), '1');

  // The saved profile opens (after the question: the preset made the editor dirty).
  await page.click('.nav[data-page="library"]');
  await listed(page);
  await page.click('#savedList .saved-row button');
  await page.click('#modalActions .primary');
  assert.equal(await text(page, '#snack'), 'Профиль «Быстрая» открыт в редакторе');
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
