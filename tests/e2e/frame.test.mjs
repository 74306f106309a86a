// The page frame and its call layer in a real browser.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  CSP,
  NOT_BUILT,
  NO_HOST,
  ORIGIN,
  ROOT,
  hasHost,
  hostBuilt,
  posts,
  ready,
  browserSessions,
  replyData,
  text,
} from './harness.mjs';

// The tests here wait for what they look at themselves.
const { session } = browserSessions({ wait: 'none' });

const visible = (page, selector) => page.locator(selector).isVisible();

test('start-up with the stand-in driver shows the driver connected', { skip: !hasHost && NO_HOST }, async (t) => {
  const { page, posted } = await session(t);
  await ready(page);
  assert.deepEqual(JSON.parse(posted[0]), { id: 1, op: 'init', args: {} });
  assert.equal(await text(page, '#statusText'), 'Драйвер подключён');
  assert.equal(await page.getAttribute('#driverBtn', 'class'), 'status-pill ready');
  assert.equal(await page.getAttribute('#driverBtn', 'title'), 'Glissor 1.7.0 подключён.');
});

test('start-up without a driver shows the driver missing', { skip: !hasHost && NO_HOST }, async (t) => {
  const { page } = await session(t, { driver: false });
  await ready(page);
  assert.equal(await text(page, '#statusText'), 'Без драйвера');
  assert.equal(await page.getAttribute('#driverBtn', 'class'), 'status-pill');
  assert.match(await page.getAttribute('#driverBtn', 'title'), /^Установите драйвер из папки Driver-x64/);
  assert.equal(await page.isDisabled('#applyBtn'), true);
  assert.equal(await page.getAttribute('#applyBtn', 'title'), 'Для применения нужен драйвер Glissor 1.7.0');
});

test('icons are inlined from the sprite and both font subsets load', async (t) => {
  const { page } = await session(t);
  await ready(page);
  const sprite = readFileSync(join(ROOT, 'web', 'icons.svg'), 'utf8');
  const symbols = [...sprite.matchAll(/<symbol id="([^"]+)" viewBox="0 0 24 24">/g)].map((m) => m[1]);
  assert.equal(symbols.length, 53);
  assert.equal((sprite.match(/<symbol\b/g) ?? []).length, 53, 'every symbol has the 24×24 viewBox');
  const icons = await page.evaluate(() => ({
    left: document.querySelectorAll('[data-icon]').length,
    refs: [...document.querySelectorAll('svg.icon[aria-hidden="true"] > use')].map((u) => u.getAttribute('href')),
  }));
  assert.equal(icons.left, 0);
  assert.ok(icons.refs.length >= 9);
  for (const ref of icons.refs) {
    assert.match(ref, /^icons\.svg#/);
    assert.ok(symbols.includes(ref.slice('icons.svg#'.length)), `${ref} is in the sprite`);
  }
  const fonts = await page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].map((face) => [face.family, face.status]);
  });
  assert.deepEqual(fonts, [
    ['Roboto', 'loaded'],
    ['Roboto', 'loaded'],
  ]);
});

test('a page without window.ipc shows "Нет связи" and every call fails with the no-channel text', async (t) => {
  const { page, posted } = await session(t, { ipc: false });
  await page.waitForFunction(() => document.getElementById('statusText').textContent !== 'Подключение…');
  assert.equal(await text(page, '#statusText'), 'Нет связи');
  assert.equal(await text(page, '#editError'), 'Откройте Kelvane, чтобы подключить бэкенд.');
  assert.equal(await page.getAttribute('#plot', 'aria-busy'), 'false');
  await page.click('#driverBtn');
  assert.equal((await page.locator('#modalBody p').first().textContent()), 'Связь с приложением пока не установлена.');
  await page.click('#modalActions button.primary');
  await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
  assert.equal(await text(page, '#snack'), 'Откройте Kelvane, чтобы подключить бэкенд.');
  assert.deepEqual(posted, []);
  assert.equal(await page.isDisabled('#applyBtn'), true);
});

test('replies for an unknown or already settled id change nothing', async (t) => {
  const { page, posted, replies } = await session(t);
  await ready(page);
  assert.deepEqual(JSON.parse(posted[0]), { id: 1, op: 'init', args: {} });
  const look = () =>
    page.evaluate(() => ({
      pill: document.getElementById('driverBtn').className,
      text: document.getElementById('statusText').textContent,
      title: document.getElementById('driverBtn').title,
      sense: document.getElementById('sense').value,
      profiles: document.getElementById('slotSelect').options.length,
    }));
  const before = await look();
  // Another document: the driver failing, two profiles, an undo.
  const other = replyData(replies[0]);
  other.status = { kind: 'error', detail: 'Драйвер сообщил другую версию.' };
  other.profiles = ['a', 'b'].map((name) => ({ ...other.profiles[0], name }));
  other.undo = true;
  other.profiles[0].edit = { ...other.profiles[0].edit, sensitivity: 3 };
  await page.evaluate((data) => {
    window.kelvaneReply({ id: 1, ok: true, data });
    window.kelvaneReply({ id: 999, ok: true, data });
    window.kelvaneReply({ id: 1000, ok: false, error: 'Чужая ошибка' });
  }, other);
  assert.deepEqual(await look(), before);
  assert.equal(await visible(page, '#snack'), false);
  assert.equal(await visible(page, '#undoBtn'), false);
});

test('replies settle their own calls in any order; a failed reply carries its text', async (t) => {
  // A refresh and a curve request both wait; their replies are then played
  // back here in the opposite order, the refresh's as a failure.
  let holding = false;
  const { page, posted } = await session(t, {
    hold: (message) => holding && ['refresh', 'response_curve'].includes(JSON.parse(message).op),
  });
  await ready(page);
  holding = true;
  await page.fill('#sense', '2');
  const op = (name) => (call) => call.op === name;
  await posts(posted, op('response_curve'), 2);
  await page.click('#helpBtn');
  await page.click('#modalActions button.primary');
  await page.click('#modalActions button.primary'); // the edit is to be replaced
  await posts(posted, op('refresh'), 1);
  const [curve] = posted.map((p) => JSON.parse(p)).filter(op('response_curve')).slice(-1);
  const [refresh] = posted.map((p) => JSON.parse(p)).filter(op('refresh'));
  assert.ok(curve.id < refresh.id);
  const samples = Array.from({ length: 161 }, (_, i) => {
    const input = (50 * i) / 160 || 1e-6;
    return { input, x: { output: 2 * input, ratio: 2 }, y: { output: 2 * input, ratio: 2 } };
  });
  await page.evaluate(
    ([later, earlier, data]) => {
      window.kelvaneReply({ id: later, ok: false, error: 'Не удалось прочитать или сохранить профили. ' });
      window.kelvaneReply({ id: earlier, ok: true, data });
    },
    [refresh.id, curve.id, samples],
  );
  assert.equal(await text(page, '#snack'), 'Не удалось прочитать или сохранить профили. ');
  assert.equal(await page.getAttribute('#plot', 'aria-busy'), 'false');
  assert.equal(await text(page, '#readPoint'), '2,00×');
  assert.equal(await page.evaluate(() => Object.isFrozen(window.ipc)), true);
});

test('navigation sets titles, the current item and the head actions', async (t) => {
  const { page } = await session(t);
  await ready(page);
  const pages = [
    ['cal', 'Калибровка сенсора', 'Измерьте отклонение от горизонтали при привычном хвате мыши.'],
    ['library', 'Профили', 'Храните свои настройки и сравнивайте разные варианты отклика.'],
    ['devices', 'Устройства', 'Укажите, как драйвер обрабатывает данные вашей мыши.'],
    ['curve', 'Кривая отклика', 'Настройте чувствительность мыши на разных скоростях движения.'],
  ];
  for (const [key, title, subtitle] of pages) {
    await page.click(`.nav[data-page="${key}"]`);
    const seen = await page.evaluate(() => ({
      title: document.getElementById('pageTitle').textContent,
      crumb: document.getElementById('crumbPage').textContent,
      subtitle: document.getElementById('pageSub').textContent,
      current: [...document.querySelectorAll('[aria-current]')].map((el) => [el.dataset.page, el.getAttribute('aria-current')]),
      active: [...document.querySelectorAll('.nav.active')].map((el) => el.dataset.page),
      shown: [...document.querySelectorAll('section.page')].filter((s) => !s.hidden).map((s) => s.id),
      actions: !document.getElementById('curveActions').hidden,
    }));
    assert.deepEqual(seen, {
      title,
      crumb: title,
      subtitle,
      current: [[key, 'page']],
      active: [key],
      shown: [`page-${key}`],
      actions: key === 'curve',
    });
  }
});

test('a stored light theme wins over a dark system and the choice survives a reload', async (t) => {
  const { page } = await session(t, { load: false });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.goto(`${ORIGIN}/`);
  const theme = () =>
    page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      icon: document.querySelector('#themeBtn use').getAttribute('href'),
      label: document.getElementById('themeBtn').getAttribute('aria-label'),
      bg: getComputedStyle(document.body).backgroundColor,
    }));
  const light = { theme: 'light', icon: 'icons.svg#sun', label: 'Включить тёмную тему', bg: 'rgb(248, 248, 252)' };
  const dark = { theme: 'dark', icon: 'icons.svg#moon', label: 'Включить светлую тему', bg: 'rgb(24, 23, 30)' };

  assert.deepEqual(await theme(), dark, 'nothing chosen: the system decides');

  // A light choice wins over the dark system after a reload.
  await page.click('#themeBtn');
  assert.deepEqual(await theme(), light);
  await page.reload();
  assert.deepEqual(await theme(), light);

  await page.click('#themeBtn');
  assert.deepEqual(await theme(), dark);
  assert.equal(await page.getAttribute('#themeBtn', 'title'), 'Сменить тему');
  await page.reload();
  assert.deepEqual(await theme(), dark);
});

test('unreadable storage starts light and the theme button still switches', async (t) => {
  const { page } = await session(t, { load: false });
  await page.emulateMedia({ colorScheme: 'dark' });
  await page.addInitScript(() => {
    Object.defineProperty(window, 'localStorage', {
      get() {
        throw new DOMException('Access is denied for this document.', 'SecurityError');
      },
    });
  });
  await page.goto(`${ORIGIN}/`);
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  await page.click('#themeBtn');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
});

test('a second snack message replaces the first and stays its full 4300 ms', async (t) => {
  // Two refreshes from the help dialog, a second apart; the second fails.
  let refreshes = 0;
  const { page } = await session(t, {
    load: false,
    answer: (call) => {
      if (call.op !== 'refresh') return undefined;
      refreshes += 1;
      return refreshes === 1 ? { ok: false, error: 'Первое сообщение' } : { ok: false, error: 'Второе сообщение' };
    },
  });
  await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
  await page.goto(`${ORIGIN}/`);
  await ready(page);
  await page.clock.pauseAt(new Date('2026-01-01T00:01:00Z'));
  const refresh = async (said) => {
    await page.click('#helpBtn');
    await page.click('#modalActions button.primary');
    await page.waitForFunction((want) => document.getElementById('snack').textContent === want, said);
  };
  await refresh('Первое сообщение');
  await page.clock.runFor(1000);
  await refresh('Второе сообщение');
  assert.equal(await text(page, '#snack'), 'Второе сообщение');
  await page.clock.runFor(4299);
  assert.equal(await visible(page, '#snack'), true, 'the first message no longer hides it');
  await page.clock.runFor(2);
  assert.equal(await visible(page, '#snack'), false);
});

test('the dialog: its padding keeps it open, the backdrop and the close button close it', async (t) => {
  const { page } = await session(t);
  await ready(page);
  await page.click('#helpBtn');
  const open = () => page.evaluate(() => document.getElementById('modal').open);
  assert.equal(await open(), true);
  assert.equal(await text(page, '#modalTitle'), 'Справка');
  const box = await page.locator('#modal').boundingBox();
  await page.mouse.click(box.x + 6, box.y + box.height / 2);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height - 4);
  assert.equal(await open(), true, 'clicks in the padding keep it open');
  await page.mouse.click(5, 5);
  assert.equal(await open(), false, 'the backdrop closes it');
  await page.click('#helpBtn');
  await page.click('#closeModal');
  assert.equal(await open(), false);
});

test('a confirmation runs its action only when confirmed', async (t) => {
  // A refresh with a changed editor asks first.
  const { page, posted } = await session(t);
  await ready(page);
  await page.fill('#sense', '2');
  const ask = async () => {
    await page.click('#helpBtn');
    await page.click('#modalActions button.primary');
  };
  await ask();
  assert.equal(await text(page, '#modalTitle'), 'Обновить настройки?');
  assert.equal(await text(page, '#modalBody'), 'Текущая правка будет заменена данными драйвера.');
  assert.equal(await page.getAttribute('#modalBody > p', 'class'), 'dialog-copy');
  assert.deepEqual(await page.locator('#modalActions button').allTextContents(), ['Отмена', 'Обновить']);
  await page.click('#modalActions button.text');
  assert.equal(await visible(page, '#snack'), false);
  assert.equal(await page.inputValue('#sense'), '2');
  assert.equal(posted.filter((p) => JSON.parse(p).op === 'refresh').length, 0);
  await ask();
  await page.click('#modalActions button.primary');
  await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
  assert.equal(await text(page, '#snack'), 'Данные драйвера обновлены');
  assert.equal(await page.evaluate(() => document.getElementById('modal').open), false);
  assert.equal(await page.inputValue('#sense'), '1');
});

test('driver help before any state, then after it, and the refresh it offers', async (t) => {
  const { page, release } = await session(t, { hold: (posted) => JSON.parse(posted).op === 'init' });
  await page.click('#driverBtn');
  const body = () =>
    page.evaluate(() => [...document.querySelectorAll('#modalBody .dialog-copy > *')].map((el) => [el.tagName, el.textContent]));
  const steps =
    'Распакуйте архив целиком. Для первой установки откройте Driver-x64 и запустите installer.exe от имени администратора.' +
    'Перезагрузите Windows и откройте Kelvane.exe. При установленном Glissor 1.7.0 сразу откройте редактор.' +
    'Измените кривую или угол и нажмите «Применить». Предыдущее применение можно отменить кнопкой со стрелкой рядом.';
  const files =
    'Профили сохраняются в %LOCALAPPDATA%\\Kelvane. После перезагрузки последнее применение доступно в разделе «Профили».';
  assert.equal(await text(page, '#modalTitle'), 'Подключение драйвера');
  assert.deepEqual(await body(), [
    ['P', 'Связь с приложением пока не установлена.'],
    ['OL', steps],
    ['P', files],
    ['P', 'В Linux — в $XDG_DATA_HOME/Kelvane, без этой переменной в ~/.local/share/Kelvane.'],
  ]);
  assert.deepEqual(await page.locator('#modalActions button').allTextContents(), ['Закрыть', 'Обновить подключение']);
  assert.equal(await text(page, '#statusText'), 'Подключение…');
  await page.click('#modalActions button.text');

  release();
  await ready(page);
  await page.click('#driverBtn');
  const detail = await page.getAttribute('#driverBtn', 'title');
  assert.deepEqual((await body())[0], ['P', detail]);
  await page.click('#modalActions button.primary');
  await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
  assert.equal(await text(page, '#snack'), 'Данные драйвера обновлены');
});

test('during a driver write, rail, top bar and sections are inert and navigation does nothing', { skip: !hasHost && NO_HOST }, async (t) => {
  const { page } = await session(t, { sim: ['--delay-ms', '400'] });
  await ready(page);
  const regions = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('section.page, .rail nav, .rail-foot, .topbar')].map((el) => el.inert),
    );
  const shown = () =>
    page.evaluate(() => [...document.querySelectorAll('section.page')].filter((s) => !s.hidden).map((s) => s.id));
  await page.fill('#sense', '1.5');
  await page.waitForFunction(() => !document.getElementById('applyBtn').disabled);
  await page.click('#applyBtn');
  assert.deepEqual(await regions(), Array(7).fill(true));
  assert.equal((await text(page, '#applyBtn')).trim(), 'Запись…');
  assert.equal(await page.isDisabled('#applyBtn'), true);
  await page.locator('.nav[data-page="cal"]').dispatchEvent('click');
  const nav = await page.locator('.nav[data-page="library"]').boundingBox();
  await page.mouse.click(nav.x + nav.width / 2, nav.y + nav.height / 2);
  const helpBox = await page.locator('#helpBtn').boundingBox();
  await page.mouse.click(helpBox.x + helpBox.width / 2, helpBox.y + helpBox.height / 2);
  assert.deepEqual(await shown(), ['page-curve']);
  assert.equal(await page.evaluate(() => document.getElementById('modal').open), false);

  await page.waitForFunction(() => document.getElementById('snack').textContent !== '', null, { timeout: 15000 });
  assert.equal(await text(page, '#snack'), 'Настройки применены и прочитаны из драйвера');
  assert.deepEqual(await regions(), Array(7).fill(false));
  assert.equal((await text(page, '#applyBtn')).trim(), 'Применить');
  await page.click('.nav[data-page="cal"]');
  assert.deepEqual(await shown(), ['page-cal']);
});

test('the asset server policy blocks an inline script and a fetch', { skip: !hostBuilt && NOT_BUILT }, async (t) => {
  const { page } = await session(t, { load: false });
  const response = await page.goto(`${ORIGIN}/`);
  assert.equal(response.headers()['content-security-policy'], CSP);
  const outcome = await page.evaluate(async () => {
    const seen = [];
    document.addEventListener('securitypolicyviolation', (e) => seen.push(e.effectiveDirective));
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = true;';
    document.head.append(inline);
    const fetched = await fetch('app.js').then(
      () => 'fetched',
      () => 'blocked',
    );
    await new Promise((resolve) => setTimeout(resolve, 100));
    return { ran: window.inlineRan === true, fetched, seen: seen.sort() };
  });
  assert.deepEqual(outcome, { ran: false, fetched: 'blocked', seen: ['connect-src', 'script-src-elem'] });
});
