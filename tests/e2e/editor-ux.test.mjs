// The curve editor as a user meets it: decimal commas, errors at the field,
// progress during slow writes, where the focus goes, the driver notice and
// the keyboard — in Chromium against the real host and stand-in driver,
// with axe-core clean in both themes in every state tested.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  NO_HOST,
  accessibility,
  cleanInBothThemes,
  hasHost,
  idle,
  RealHost,
  holdDevice,
  settleTheme,
  browserSessions,
  text,
} from './harness.mjs';

const skip = !hasHost && NO_HOST;

const { session } = browserSessions();

const calls = (posted, op) => posted.map((p) => JSON.parse(p)).filter((call) => call.op === op);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Replaces what the box holds by typing, as a user does.
async function typeInto(page, selector, value) {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  if (value) await page.keyboard.type(value);
}

// The edit of the last curve request, once answered.
async function lastEdit(page, posted) {
  await idle(page);
  return calls(posted, 'response_curve').at(-1).args.edit;
}

const SENSE_MESSAGE = 'Проверьте поле «Чувствительность, точное значение».';

test('number boxes read a decimal comma or point and never make another number', { skip }, async (t) => {
  const { page, posted } = await session(t);

  for (const [typed, expected, shown] of [
    ['1,5', 1.5, '1,5'],
    ['1.5', 1.5, '1,5'],
    [' 2,25 ', 2.25, '2,25'],
    ['0,333', 0.333, '0,333'],
    ['3', 3, '3'],
  ]) {
    const before = calls(posted, 'response_curve').length;
    await typeInto(page, '#sense', typed);
    assert.equal(await page.inputValue('#sense'), typed, 'every typed character stays while typing');
    assert.equal((await lastEdit(page, posted)).sensitivity, expected, `«${typed}» is ${expected}`);
    const sent = calls(posted, 'response_curve').slice(before).map((call) => call.args.edit.sensitivity);
    assert.ok(sent.every((v) => v <= expected + 1), `no larger number on the way: ${sent}`);
    await page.keyboard.press('Tab');
    assert.equal(await page.inputValue('#sense'), shown, 'the locale comma once the box is left');
    assert.equal(await page.getAttribute('#sense', 'aria-valuenow'), String(expected));
    assert.equal(await page.isVisible('#editError'), false);
  }

  // Text that is not one number (pasted at once): the field's message,
  // nothing sent, the text kept.
  for (const bad of ['1,5,5', 'abc', '1.5.5', '1,5e', '--1', '']) {
    await page.fill('#sense', bad);
    const before = posted.length;
    await pause(120); // well past the 24 ms pause before a curve request
    assert.equal(posted.length, before, `nothing is sent for «${bad}»`);
    assert.equal(await text(page, '#editError'), SENSE_MESSAGE, `«${bad}»`);
    assert.equal(await page.inputValue('#sense'), bad, 'the rejected text stays as typed');
    assert.equal(await page.getAttribute('#sense', 'aria-invalid'), 'true');
    assert.equal(await page.getAttribute('#sense', 'aria-describedby'), 'editError');
    assert.equal(await page.isDisabled('#applyBtn'), true);
    assert.equal(await text(page, '#readSens'), '3,00×', 'the draft keeps its last good value');
  }
  await cleanInBothThemes(page, 'a rejected sensitivity');
  await typeInto(page, '#sense', '1,25');
  assert.equal((await lastEdit(page, posted)).sensitivity, 1.25);
  assert.equal(await page.getAttribute('#sense', 'aria-invalid'), null);
  assert.equal(await page.getAttribute('#sense', 'aria-describedby'), null);

  // Limits keep their rules and show in the tooltip; mode fields read commas too.
  await page.locator('#advanced summary').click();
  assert.equal(await page.getAttribute('#snap', 'title'), 'Число от 0 до 45');
  assert.equal(await page.getAttribute('#rotation', 'title'), 'Любое число');
  for (const [typed, ok] of [['45,5', false], ['-0,5', false], ['44,5', true]]) {
    await typeInto(page, '#snap', typed);
    await idle(page);
    if (ok) assert.equal((await lastEdit(page, posted)).snap, 44.5);
    else assert.equal(await text(page, '#editError'), 'Проверьте поле «Угловая привязка, °».', typed);
  }
  await typeInto(page, '#rotation', '-2,5');
  assert.equal((await lastEdit(page, posted)).rotation, -2.5);
  await page.selectOption('#modeSelect', '1');
  const smooth = '#modeFields [data-key="smooth"]';
  assert.equal(await page.inputValue(smooth), '0,5', 'shown with the comma');
  assert.equal(await page.getAttribute(smooth, 'title'), 'Число от 0 до 1');
  await typeInto(page, smooth, '1,5');
  assert.equal(await text(page, '#editError'), 'Проверьте поле «Сглаживание».');
  assert.equal(await page.getAttribute(smooth, 'aria-invalid'), 'true');
  await typeInto(page, smooth, '0,75');
  assert.equal((await lastEdit(page, posted)).x.smooth, 0.75);
});

// The line under a field, as its error message names it ('' when none shows).
async function fieldNote(page, field) {
  const id = await page.getAttribute(field, 'aria-errormessage');
  if (!id || !(await page.isVisible(`#${id}`))) return '';
  return text(page, `#${id}`);
}

test('a refused field says under it what it accepts; the line at the bottom stays', { skip }, async (t) => {
  const { page } = await session(t);
  await page.locator('#advanced summary').click();
  // [field, typed, the line under it, the line at the bottom]
  const cases = [
    ['#sense', '1,5,5', 'Введите число', SENSE_MESSAGE],
    ['#snap', '45,5', 'Введите число от 0 до 45', 'Проверьте поле «Угловая привязка, °».'],
  ];
  for (const [field, typed, under, bottom] of cases) {
    await page.fill(field, typed);
    assert.equal(await fieldNote(page, field), under, `${field} «${typed}»`);
    assert.equal(await text(page, '#editError'), bottom);
    await cleanInBothThemes(page, `${field} refused`);
    await page.fill(field, '1');
    assert.equal(await fieldNote(page, field), '', `${field} accepted again`);
  }
  await page.selectOption('#modeSelect', '3');
  const motivity = '#modeFields [data-key="motivity"]';
  await page.fill(motivity, '0,5');
  assert.equal(await fieldNote(page, motivity), 'Введите число не меньше 1');
  await page.selectOption('#modeSelect', '1');
  const smooth = '#modeFields [data-key="smooth"]';
  await page.fill(smooth, '1,5');
  assert.equal(await fieldNote(page, smooth), 'Введите число от 0 до 1');
  assert.equal(await page.getAttribute(smooth, 'aria-label'), 'Сглаживание', 'the line is not part of its name');
  await page.selectOption('#modeSelect', '5');
  await page.fill('#lutPoints', '1 1\n10');
  assert.equal(await fieldNote(page, '#lutPoints'), 'Каждая строка LUT должна содержать два числа.');
  assert.equal(await page.getAttribute('#lutPoints', 'aria-label'), 'Точки LUT · вход и выход через пробел');
});

test('arrow keys step a number box by a size suited to the field, within its limits', { skip }, async (t) => {
  const { page, posted } = await session(t);
  await page.locator('#advanced summary').click();
  await page.selectOption('#modeSelect', '1');
  const smooth = '#modeFields [data-key="smooth"]';
  for (const [selector, start, keys, shown, key] of [
    ['#sense', '1,5', ['ArrowUp'], '1,51', (e) => e.sensitivity],
    ['#sense', '1,5', ['ArrowDown', 'ArrowDown'], '1,48', (e) => e.sensitivity],
    ['#sense', '1,5', ['Shift+ArrowUp'], '1,6', (e) => e.sensitivity],
    ['#ratio', '1', ['ArrowDown'], '0,99', (e) => e.ratio],
    ['#snap', '44,5', ['ArrowUp', 'ArrowUp'], '45', (e) => e.snap],
    ['#snap', '0,5', ['ArrowDown'], '0', (e) => e.snap],
    [smooth, '0,9', ['ArrowUp', 'ArrowUp', 'ArrowUp'], '1', (e) => e.x.smooth],
    // From a rejected text the step starts at the last good value.
    ['#sense', 'abc', ['ArrowUp'], '1,51', (e) => e.sensitivity],
  ]) {
    if (start === 'abc') {
      await typeInto(page, selector, '1,5');
      await idle(page);
    }
    await typeInto(page, selector, start);
    for (const press of keys) await page.keyboard.press(press);
    assert.equal(await page.inputValue(selector), shown, `${selector} ${start} ${keys}`);
    const value = Number(shown.replace(',', '.'));
    assert.equal(key(await lastEdit(page, posted)), value);
    assert.equal(await page.isVisible('#editError'), false);
  }
});

test('a rejected field is marked and brought into view, also when an axis change is refused', { skip }, async (t) => {
  const { page } = await session(t, { viewport: { width: 790, height: 600 } });
  await page.locator('#advanced summary').click();
  await page.selectOption('#axes', 'separate');

  // A rejection that appears while the field is out of sight.
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.evaluate(() => {
    const snap = document.getElementById('snap');
    snap.value = '1,2,3';
    snap.dispatchEvent(new Event('input', { bubbles: true }));
  });
  const inView = (selector) =>
    page.evaluate((sel) => {
      const box = document.querySelector(sel).getBoundingClientRect();
      return box.top >= -1 && box.bottom <= window.innerHeight + 1;
    }, selector);
  assert.equal(await page.getAttribute('#snap', 'aria-invalid'), 'true');
  assert.equal(await inView('#snap'), true, 'the rejected field is scrolled into view');
  const border = await page.evaluate(() => getComputedStyle(document.getElementById('snap')).borderTopColor);
  const errorColour = await page.evaluate(() => {
    const probe = document.createElement('i');
    probe.style.color = 'var(--error)';
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  });
  assert.equal(border, errorColour, 'an error border');
  await typeInto(page, '#snap', '0');

  // The sensitivity box (at the top) rejected; the Y button far below it.
  await typeInto(page, '#sense', 'x');
  await page.evaluate(() => {
    const sense = document.getElementById('sense');
    window.scrollBy(0, sense.getBoundingClientRect().bottom + 10);
    document.querySelector('#axisPicker [data-axis="y"]').focus({ preventScroll: true });
  });
  assert.equal(await inView('#sense'), false, 'scrolled away from the field');
  await page.keyboard.press('Enter');
  assert.equal(await text(page, '#snack'), 'Проверьте значения полей перед сменой оси.');
  assert.equal(await inView('#sense'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'sense');
  assert.equal(await page.getAttribute('#axisPicker [data-axis="x"]', 'aria-pressed'), 'true');
  assert.equal(await page.getAttribute('#axisPicker [data-axis="y"]', 'aria-pressed'), 'false');
  await cleanInBothThemes(page, 'a rejected field at 790 px');
});

test('a slow write shows progress on its button, dims the page and gives the focus back', { skip }, async (t) => {
  let refuseUndo = false;
  const { page } = await session(t, {
    sim: ['--delay-ms', '1500'],
    answer: (call) => (refuseUndo && call.op === 'undo' ? { ok: false, error: 'Нет сохранённой конфигурации.' } : undefined),
  });
  const workingState = () =>
    page.evaluate(() => {
      const apply = document.getElementById('applyBtn');
      const undo = document.getElementById('undoBtn');
      return {
        applyBusy: apply.getAttribute('aria-busy'),
        undoBusy: undo.getAttribute('aria-busy'),
        applyText: apply.textContent.trim(),
        applyCheck: apply.querySelector('svg') !== null,
        spinner: ['applyBtn', 'undoBtn'].filter(
          (id) => getComputedStyle(document.getElementById(id), '::before').animationName === 'spin',
        ),
      };
    });
  const dimmed = () => page.evaluate(() => Number(getComputedStyle(document.getElementById('page-curve')).opacity) < 1);

  for (const sensitivity of ['1,5', '2,5']) {
    await typeInto(page, '#sense', sensitivity);
    await idle(page);
    await page.focus('#applyBtn');
    await page.keyboard.press('Enter');
    assert.deepEqual(await workingState(), {
      applyBusy: 'true',
      undoBusy: null,
      applyText: 'Запись…',
      applyCheck: false,
      spinner: ['applyBtn'],
    });
    await settleTheme(page);
    assert.equal(await dimmed(), true, 'the locked page looks unavailable');
    const theme = await page.getAttribute('html', 'data-theme');
    assert.deepEqual(await accessibility(page), [], `during a write, ${theme} theme`);
    await page.waitForFunction(() => !document.getElementById('applyBtn').hasAttribute('aria-busy'), null, {
      timeout: 15000,
    });
    assert.equal(await text(page, '#snack'), 'Настройки применены и прочитаны из драйвера');
    assert.deepEqual(await workingState(), {
      applyBusy: null,
      undoBusy: null,
      applyText: 'Применить',
      applyCheck: true,
      spinner: [],
    });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'undoBtn', 'focus on undo after apply');
    await settleTheme(page);
    assert.equal(await dimmed(), false);
    await page.click('#themeBtn');
  }

  // Undo by keyboard: its own button turns; then apply is unavailable and
  // undo gone, so the focus goes to the editor's first field.
  await page.focus('#undoBtn');
  await page.keyboard.press('Enter');
  assert.equal(await text(page, '#modalTitle'), 'Вернуть настройки драйвера?');
  await page.click('#modalActions >> text=Вернуть');
  assert.deepEqual(await workingState(), {
    applyBusy: null,
    undoBusy: 'true',
    applyText: 'Запись…',
    applyCheck: false,
    spinner: ['undoBtn'],
  });
  await page.waitForFunction(() => !document.getElementById('undoBtn').hasAttribute('aria-busy'), null, {
    timeout: 15000,
  });
  assert.equal(await text(page, '#snack'), 'Предыдущие настройки восстановлены');
  assert.equal(await page.isHidden('#undoBtn'), true, 'one level of undo was used');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'modeSelect');
  assert.equal(await page.inputValue('#sense'), '1,5', 'the state before the last apply');

  // A failed undo leaves the focus on the undo button, ready to try again.
  await typeInto(page, '#sense', '1,75');
  await idle(page);
  await page.focus('#applyBtn');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement.id === 'undoBtn', null, { timeout: 15000 });
  refuseUndo = true;
  await page.keyboard.press('Enter');
  await page.click('#modalActions >> text=Вернуть');
  await page.waitForFunction(() => !document.getElementById('undoBtn').hasAttribute('aria-busy'));
  assert.equal(await text(page, '#snack'), 'Нет сохранённой конфигурации.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'undoBtn');
});

test('a busy device: a notice with the detail, retried by itself until free', { skip }, async (t) => {
  const host = await RealHost.start();
  t.after(() => host.stop());
  const busy = await holdDevice(host, 120);
  const { page, posted, replies } = await session(t, { host });

  assert.equal(await text(page, '#statusText'), 'Ошибка драйвера');
  assert.equal(await page.isVisible('#driverNotice'), true);
  assert.equal(await text(page, '#noticeTitle'), 'Драйвер занят другой программой');
  assert.equal(
    await text(page, '#noticeText'),
    'Драйвер занят. Закройте другой редактор и обновите подключение.Подключение повторяется автоматически.',
  );
  assert.equal((await text(page, '#noticeRefresh')).trim(), 'Обновить подключение');
  await cleanInBothThemes(page, 'the busy notice');

  await busy.release();
  await page.waitForFunction(() => document.getElementById('driverNotice').hidden, null, { timeout: 10000 });
  assert.equal(await text(page, '#statusText'), 'Драйвер подключён');
  assert.equal(await text(page, '#snack'), 'Данные драйвера обновлены');
  const refreshes = calls(posted, 'refresh');
  assert.ok(refreshes.length >= 1);
  // One at a time: every refresh was answered before the next was sent.
  for (const [i, call] of refreshes.entries()) {
    const answered = replies.findIndex((reply) => reply.includes(`"id":${call.id},`));
    assert.ok(answered >= 0, `refresh ${call.id} answered`);
    const next = refreshes[i + 1];
    if (next) assert.ok(posted.indexOf(JSON.stringify(next)) > posted.indexOf(JSON.stringify(call)));
  }
  await pause(4000);
  assert.equal(calls(posted, 'refresh').length, refreshes.length, 'no retry once ready');

  // Busy again, now with changes in the editor: the free device is not
  // adopted over them; the notice says so and the action asks first.
  const second = await holdDevice(host, 120);
  await page.click('#driverBtn');
  await page.click('#modalActions button.primary');
  await page.waitForFunction(() => !document.getElementById('driverNotice').hidden);
  await typeInto(page, '#sense', '2,5');
  await idle(page);
  await second.release();
  await page.waitForFunction(() => document.getElementById('noticeTitle').textContent === 'Драйвер освободился', null, {
    timeout: 10000,
  });
  assert.equal(await page.inputValue('#sense'), '2,5', 'the edit stays');
  assert.equal(await text(page, '#statusText'), 'Драйвер освободился', 'the pill says what the notice says');
  await cleanInBothThemes(page, 'the freed notice');
  await page.click('#noticeRefresh');
  assert.equal(await text(page, '#modalTitle'), 'Обновить настройки?');
  await page.click('#modalActions button.primary');
  await page.waitForFunction(() => document.getElementById('driverNotice').hidden);
  assert.equal(await text(page, '#statusText'), 'Драйвер подключён');
});

test('without a driver the notice says the editor holds an example', { skip }, async (t) => {
  const { page, posted } = await session(t, { driver: false });
  assert.equal(await text(page, '#noticeTitle'), 'Драйвер Glissor не найден');
  const lines = await page.locator('#noticeText span').allTextContents();
  assert.equal(lines.length, 2);
  assert.equal(lines[0], await page.getAttribute('#driverBtn', 'title'), 'the status detail');
  assert.equal(
    lines[1],
    'Пока в редакторе пример настроек «Естественный»: его можно изучить и сохранить как профиль, но не применить.',
  );
  await cleanInBothThemes(page, 'the missing-driver notice');
  await pause(3500);
  assert.equal(calls(posted, 'refresh').length, 0, 'no automatic retry without a driver');
  await page.click('#noticeRefresh');
  await page.waitForFunction(() => document.getElementById('snack').textContent === 'Данные драйвера обновлены');
  assert.equal(calls(posted, 'refresh').length, 1);
  assert.equal(await page.isVisible('#driverNotice'), true);
});

test('keyboard and names: plot keys as a slider, axis picker pressed state, dirty dot', { skip }, async (t) => {
  const { page } = await session(t);
  const at = () => page.getAttribute('#plot', 'aria-valuenow');
  await page.focus('#plot');
  for (const [key, sample] of [
    ['Home', 0],
    ['ArrowUp', 1],
    ['PageUp', 17],
    ['ArrowRight', 18],
    ['ArrowDown', 17],
    ['PageDown', 1],
    ['PageDown', 0],
    ['End', 160],
    ['PageUp', 160],
  ]) {
    await page.keyboard.press(key);
    // The first sample's input is a hair above 0.
    assert.equal(await at(), sample === 0 ? '0.000001' : String((50 * sample) / 160), `${key} → sample ${sample}`);
  }

  await page.locator('#advanced summary').click();
  await page.selectOption('#axes', 'separate');
  const pressed = () =>
    page.evaluate(() => [...document.querySelectorAll('#axisPicker [data-axis]')].map((b) => b.getAttribute('aria-pressed')));
  assert.deepEqual(await pressed(), ['true', 'false']);
  await page.focus('#axisPicker [data-axis="y"]');
  await page.keyboard.press('Enter');
  assert.deepEqual(await pressed(), ['false', 'true']);

  await typeInto(page, '#sense', '1,1');
  await idle(page);
  assert.equal(await page.isVisible('#dirtyDot'), true);
  assert.equal(await page.getAttribute('#dirtyDot', 'role'), 'img');
  await cleanInBothThemes(page, 'the editor with changes and separate axes');
});

test('the snack bar after an apply leaves «К калибровке» uncovered and stays on screen', { skip }, async (t) => {
  for (const width of [790, 1320, 1600]) {
    // 850 px high: the window's start height, where the teaser sits at the bottom edge.
    const { page } = await session(t, { viewport: { width, height: 850 } });
    await typeInto(page, '#sense', '1,5');
    await idle(page);
    await page.click('#applyBtn');
    await page.waitForFunction(() => document.getElementById('snack').textContent !== '', null, { timeout: 15000 });
    const boxes = await page.evaluate(() => {
      const box = (selector) => {
        const { left, top, right, bottom } = document.querySelector(selector).getBoundingClientRect();
        return { left, top, right, bottom };
      };
      return { snack: box('#snack'), teaser: box('#teaserBtn'), rail: box('.rail') };
    });
    const { snack, teaser, rail } = boxes;
    const apart =
      snack.right <= teaser.left || teaser.right <= snack.left || snack.bottom <= teaser.top || teaser.bottom <= snack.top;
    assert.equal(apart, true, `${width} px: ${JSON.stringify(boxes)}`);
    assert.equal(await page.isVisible('#snack'), true, `${width} px`);
    assert.ok(
      snack.left >= rail.right && snack.right <= width && snack.top >= 0 && snack.bottom <= 850,
      `${width} px: the snack bar is on screen beside the rail, ${JSON.stringify(boxes)}`,
    );
  }
});
