// The calibration page in a real browser, against the real native side with
// the stand-in driver: raw mouse motion is fed through the host's `raw` lines
// while a pass is held.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  BUILD,
  NO_HOST,
  cleanInBothThemes,
  driverImage,
  hasHost,
  idle,
  browserSessions,
  accessibility,
  text,
} from './harness.mjs';

const skip = !hasHost && NO_HOST;
const CANCELLED = 'Проход прерван. Повторите движение.';

// Every test starts on the calibration page, its record button focused.
const { session } = browserSessions({ to: 'cal' });

const calls = (posted, op) => posted.map((p) => JSON.parse(p)).filter((c) => c.op === op);

async function waitPosted(posted, op, count) {
  const until = Date.now() + 5000;
  while (calls(posted, op).length < count) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${count} × ${op}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// Waits until the last `op` call the page posted has its reply run in the page.
async function answered(s, op) {
  await s.replied(calls(s.posted, op).at(-1).id);
}

// Raw motion of one mouse, as the window's message hook hands it over.
function move(host, [x, y], { handle = 7, id = 'Stand-in mouse', extra = 0 } = {}) {
  host.send({ raw: { handle, id, x, y, extra, absolute: false, foreground: true } });
}

// Presses record (pointer) or Space, moves once the start is posted, releases
// and waits for the page to take the result and the raw-count state.
async function pass(s, steps, { by = 'pointer', mouse = {} } = {}) {
  const starts = calls(s.posted, 'cal_start').length;
  const ends = calls(s.posted, 'cal_end').length;
  if (by === 'pointer') {
    await s.page.hover('#record');
    await s.page.mouse.down();
  } else {
    await s.page.keyboard.down('Space');
  }
  await waitPosted(s.posted, 'cal_start', starts + 1);
  for (const step of steps) move(s.host, step, mouse);
  if (by === 'pointer') await s.page.mouse.up();
  else await s.page.keyboard.up('Space');
  await waitPosted(s.posted, 'cal_end', ends + 1);
  await answered(s, 'cal_end');
  await waitPosted(s.posted, 'cal_source', ends + 1);
  await answered(s, 'cal_source');
}

// The demonstration configuration: "Демонстрационная мышь" (the mouse that
// xdotool moves under Xvfb) uses the second driver profile, "Игровой".
const DEMO_MOUSE = { id: 'Virtual core XTEST pointer' };
let demoFolder = null;
function demoImage() {
  demoFolder ??= mkdtempSync(join(tmpdir(), 'kelvane-cal-'));
  const file = join(demoFolder, 'demo.image');
  const made = spawnSync(join(BUILD, 'bin', 'kelvane-demo-image'), [file], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  return file;
}
after(() => {
  if (demoFolder) rmSync(demoFolder, { recursive: true, force: true });
});

const repeat = (step, times) => Array.from({ length: times }, () => step);

// The series' angles come out as atan2 of the net motion (in the arrow's
// direction): 5.71°, −2.00°, −2.00°, −0.74°, −3.21°: median −2.00, so the
// correction is 2; the fourth smallest deviation from it is 1.26°.
const SERIES = [
  repeat([30, 3], 10),
  repeat([-200, 7], 5),
  repeat([200, -7], 5),
  [[-1000, 13]],
  [[1000, -56]],
];
const SHOWN_ANGLES = ['5,7°', '-2°', '-2°', '-0,7°', '-3,2°'];

async function rows(page) {
  return page.$$eval('#sampleList .sample', (items) =>
    items.map((item) => ({
      done: item.classList.contains('done'),
      label: item.querySelector('.sample-label').textContent,
      angle: item.querySelector('.sample-angle').textContent,
    })),
  );
}

async function stroke(page) {
  return {
    step: await text(page, '#calStep'),
    title: await text(page, '#strokeTitle'),
    direction: await text(page, '#direction'),
  };
}

test('a five-pass series: directions, rows, result, and carrying it into the editor', { skip }, async (t) => {
  const s = await session(t);
  const { page } = s;
  const before = driverImage(s.host);

  assert.deepEqual(await stroke(page), { step: '1/5', title: 'Проведите мышью вправо', direction: 'Вправо →' });
  assert.equal(await text(page, '#strokeHelp'), 'Удерживайте пробел во время движения и отпустите в конце.');
  assert.deepEqual(
    (await rows(page)).map((r) => r.label),
    ['Проход 1 · вправо', 'Проход 2 · влево', 'Проход 3 · вправо', 'Проход 4 · влево', 'Проход 5 · вправо'],
  );
  assert.equal(await text(page, '#calAngle'), '—');
  assert.equal(await text(page, '#calNote'), 'Результат появится после пяти проходов.');
  assert.equal(await page.isDisabled('#useAngle'), true);
  assert.equal(await page.isHidden('#calError'), true);
  await cleanInBothThemes(page, 'calibration page');

  // While held, the button says so.
  await page.hover('#record');
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', 1);
  assert.equal(await text(page, '#record'), 'Идёт запись…');
  assert.match(await page.getAttribute('#record', 'class'), /\brecording\b/);
  assert.deepEqual(calls(s.posted, 'cal_start')[0].args, { slot: 0 });
  for (const step of SERIES[0]) move(s.host, step);
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_source', 1);
  await answered(s, 'cal_source');
  assert.equal(await text(page, '#record'), 'Удерживать для замера');
  assert.deepEqual(await stroke(page), { step: '2/5', title: 'Проведите мышью влево', direction: '← Влево' });
  assert.deepEqual((await rows(page))[0], { done: true, label: 'Проход 1 · вправо', angle: '5,7°' });
  assert.equal((await rows(page))[1].angle, '—');
  await cleanInBothThemes(page, 'calibration page');

  for (const steps of SERIES.slice(1, 4)) await pass(s, steps);
  assert.deepEqual(await stroke(page), { step: '5/5', title: 'Проведите мышью вправо', direction: 'Вправо →' });
  assert.equal(await text(page, '#calAngle'), '—', 'no result before the fifth pass');
  await pass(s, SERIES[4]);

  assert.deepEqual(
    (await rows(page)).map((r) => [r.done, r.angle]),
    SHOWN_ANGLES.map((angle) => [true, angle]),
  );
  assert.deepEqual(await stroke(page), { step: '5/5', title: 'Серия завершена', direction: 'Серия завершена' });
  assert.equal(await text(page, '#strokeHelp'), 'Перенесите результат в редактор и примените его к профилю.');
  assert.equal(await text(page, '#calAngle'), '2°');
  assert.equal(await text(page, '#calNote'), 'Отклонение четырёх ближайших проходов от медианы в пределах 1,3°.');
  assert.equal(await page.isDisabled('#record'), true);
  assert.equal(await page.isDisabled('#useAngle'), false);
  assert.equal(await page.isHidden('#sourceBox'), true, 'the default profile needs no raw counts');
  await cleanInBothThemes(page, 'calibration page');

  // A held Space on a finished series starts nothing.
  await page.keyboard.down('Space');
  await page.keyboard.up('Space');
  assert.equal(calls(s.posted, 'cal_start').length, 5);

  await page.click('#useAngle');
  assert.equal(await page.isVisible('#page-curve'), true);
  assert.equal(await page.inputValue('#rotation'), '2');
  assert.equal(await text(page, '#snack'), 'Угол перенесён в редактор. Для записи нажмите «Применить».');
  // The carried rotation is where the user looks: its block open, the field
  // focused, in view, and marked as carried in.
  await page.waitForFunction(() => document.activeElement?.id === 'rotation');
  assert.equal(await page.evaluate(() => document.getElementById('advanced').open), true);
  assert.equal(await page.isVisible('#carriedNote'), true);
  assert.equal(await text(page, '#carriedNote'), 'Из калибровки');
  assert.equal(await page.getAttribute('#rotation', 'aria-describedby'), 'carriedNote');
  assert.ok(await page.locator('#rotation').isVisible());
  const box = await page.locator('#rotation').boundingBox();
  assert.ok(box.y >= 0 && box.y + box.height <= 850, 'the field is in view');
  await cleanInBothThemes(page, 'the editor with a carried rotation');
  await idle(page);
  assert.equal(await page.isDisabled('#applyBtn'), false);
  assert.equal(calls(s.posted, 'apply').length, 0);
  assert.ok(driverImage(s.host).equals(before), 'nothing is written to the driver until apply');

  // The mark goes once the field says something else.
  await page.fill('#rotation', '3');
  await page.waitForFunction(() => document.getElementById('carriedNote').hidden);

  // "Сначала" starts a new series on both sides.
  await page.click('.nav[data-page="cal"]');
  await page.click('#restartCal');
  await waitPosted(s.posted, 'cal_reset', 1);
  await answered(s, 'cal_reset');
  assert.deepEqual(await stroke(page), { step: '1/5', title: 'Проведите мышью вправо', direction: 'Вправо →' });
  assert.equal(await page.isDisabled('#record'), false);
  await page.waitForFunction(() => document.activeElement?.id === 'record');
  await pass(s, SERIES[0]);
  assert.deepEqual((await rows(page))[0].angle, '5,7°');
});

test('Space: repeats make one pass, focus decides, and the pointer is captured', { skip }, async (t) => {
  const s = await session(t);
  const { page } = s;

  // Focus on the record button (opening the page put it there): held Space
  // with repeats is one pass.
  await page.keyboard.down('Space');
  await waitPosted(s.posted, 'cal_start', 1);
  await page.keyboard.down('Space');
  await page.keyboard.down('Space');
  for (const step of SERIES[0]) move(s.host, step);
  await page.keyboard.up('Space');
  await waitPosted(s.posted, 'cal_source', 1);
  await answered(s, 'cal_source');
  assert.equal(calls(s.posted, 'cal_start').length, 1);
  assert.equal(calls(s.posted, 'cal_end').length, 1);
  assert.equal((await rows(page))[0].angle, '5,7°');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'record', 'the focus stays on record');

  // Escape while Space is held: the key's repeats start nothing new.
  await page.keyboard.down('Space');
  await waitPosted(s.posted, 'cal_start', 2);
  await page.keyboard.press('Escape');
  await waitPosted(s.posted, 'cal_cancel', 1);
  await page.keyboard.down('Space');
  await page.keyboard.down('Space');
  await page.keyboard.up('Space');
  await page.waitForTimeout(200);
  assert.equal(calls(s.posted, 'cal_start').length, 2);
  assert.equal(calls(s.posted, 'cal_end').length, 1);
  assert.equal(await text(page, '#calError'), CANCELLED);

  // Space on "Сначала" activates that button instead.
  await page.focus('#restartCal');
  await page.keyboard.down('Space');
  await page.keyboard.up('Space');
  await waitPosted(s.posted, 'cal_reset', 1);
  await answered(s, 'cal_reset');
  assert.equal(calls(s.posted, 'cal_start').length, 2);
  assert.equal((await rows(page))[0].angle, '—', 'the series started again');

  // Space with the focus outside any control starts a pass.
  await page.evaluate(() => document.activeElement.blur());
  await pass(s, SERIES[0], { by: 'space' });
  assert.equal(await page.isHidden('#calError'), true, 'a new pass clears the error line');
  assert.equal((await rows(page))[0].angle, '5,7°');

  // Released far outside the button: the captured pointer still ends it.
  await page.hover('#record');
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', 3);
  for (const step of SERIES[1]) move(s.host, step);
  await page.mouse.move(5, 5, { steps: 4 });
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_end', 3);
  await answered(s, 'cal_end');
  assert.equal((await rows(page))[1].angle, '-2°');

  // A rejected pass: the error line speaks, the accepted passes stay, the
  // same direction is asked again.
  await pass(s, [[20, 0]]);
  assert.equal(
    await text(page, '#calError'),
    'Слишком короткий проход. Проведите мышью ещё раз на несколько сантиметров.',
  );
  assert.deepEqual(await stroke(page), { step: '3/5', title: 'Проведите мышью вправо', direction: 'Вправо →' });
  await cleanInBothThemes(page, 'calibration page');
});

test('Escape, focus loss, leaving the page, a cancelled pointer and an open dialog', { skip }, async (t) => {
  const s = await session(t);
  const { page, host } = s;
  const starts = () => calls(s.posted, 'cal_start').length;

  // [what, held by, cancel]
  const cancels = [
    ['Escape', 'pointer', () => page.keyboard.press('Escape')],
    [
      // The window system takes the focus from the window and so from the page.
      'the window losing the focus',
      'space',
      async () => {
        host.send({ focus_lost: true });
        await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
      },
    ],
    ['leaving the page', 'space', () => page.click('.nav[data-page="curve"]')],
    [
      'a cancelled pointer',
      'pointer',
      () => page.locator('#record').dispatchEvent('pointercancel', { pointerId: 1, isPrimary: true }),
    ],
  ];
  for (const [what, by, cancel] of cancels) {
    await page.click('.nav[data-page="cal"]');
    await page.waitForFunction(() => document.activeElement?.id === 'record');
    const before = starts();
    if (by === 'pointer') {
      await page.hover('#record');
      await page.mouse.down();
    } else {
      await page.keyboard.down('Space');
    }
    await waitPosted(s.posted, 'cal_start', before + 1);
    for (const step of SERIES[0]) move(host, step);
    const cancelsBefore = calls(s.posted, 'cal_cancel').length;
    await cancel();
    await waitPosted(s.posted, 'cal_cancel', cancelsBefore + 1);
    if (by === 'pointer') await page.mouse.up();
    else await page.keyboard.up('Space');
    await page.click('.nav[data-page="cal"]');
    assert.equal(await text(page, '#calError'), CANCELLED, what);
    assert.equal(await page.isVisible('#calError'), true, what);
    assert.equal(calls(s.posted, 'cal_end').length, 0, `${what}: the release ends nothing`);
    assert.equal(await text(page, '#record'), 'Удерживать для замера', what);
    assert.equal((await rows(page))[0].done, false, what);
  }

  // The native side refuses a pass during which its window lost the focus,
  // even when the page did not notice.
  await page.click('.nav[data-page="cal"]');
  await page.hover('#record');
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', 5);
  host.send({ focus_lost: true });
  for (const step of SERIES[0]) move(host, step);
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_end', 1);
  await answered(s, 'cal_end');
  await page.waitForFunction(() => document.getElementById('calError').textContent !== 'Проход прерван. Повторите движение.');
  assert.equal(await text(page, '#calError'), 'Измерение не начато или было прервано.');
  assert.equal((await rows(page))[0].done, false);

  // With a dialog open, neither the button nor Space starts a pass.
  await page.click('#helpBtn');
  assert.equal(await page.isVisible('#modal'), true);
  await page
    .locator('#record')
    .dispatchEvent('pointerdown', { button: 0, isPrimary: true, pointerId: 1, pointerType: 'mouse' });
  await page.evaluate(() => document.activeElement.blur());
  await page.keyboard.down('Space');
  await page.keyboard.up('Space');
  await page.waitForTimeout(200);
  assert.equal(starts(), 5);
  assert.equal(await text(page, '#record'), 'Удерживать для замера');
});

test('a late reply of a cancelled pass never changes the series', { skip }, async (t) => {
  const held = new Set(['cal_end', 'cal_cancel']);
  let holding = true;
  const s = await session(t, { hold: (posted) => holding && held.has(JSON.parse(posted).op) });
  const { page } = s;

  await page.hover('#record');
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', 1);
  for (const step of SERIES[0]) move(s.host, step);
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_end', 1);
  assert.equal(await page.isDisabled('#record'), true, 'no new pass while the result is pending');
  await page.keyboard.press('Escape');
  await waitPosted(s.posted, 'cal_cancel', 1);
  assert.equal(await text(page, '#calError'), CANCELLED);

  // The host now measures the pass (it still counts there) and answers it.
  holding = false;
  s.release();
  await answered(s, 'cal_end');
  await answered(s, 'cal_cancel');
  const reply = s.replies.find((r) => r.includes(`"id":${calls(s.posted, 'cal_end')[0].id},`));
  assert.match(reply, /"ok":true/, 'the host did accept the pass');
  // Shown afresh, the page still holds no accepted pass.
  await page.click('.nav[data-page="curve"]');
  await page.click('.nav[data-page="cal"]');
  assert.deepEqual((await rows(page)).map((r) => r.angle), ['—', '—', '—', '—', '—']);
  assert.equal(await text(page, '#calStep'), '1/5');
  assert.equal(await text(page, '#calError'), CANCELLED);
  assert.equal(await page.isDisabled('#record'), false);
  assert.equal(calls(s.posted, 'cal_source').length, 0, 'nothing follows the dropped reply');
});

test('a profile that changes direction asks for raw counts; switching them on resets the series', { skip }, async (t) => {
  let holdSource = false;
  let holdSwitch = false;
  const s = await session(t, {
    hold: (posted) =>
      (holdSource && JSON.parse(posted).op === 'cal_source') || (holdSwitch && JSON.parse(posted).op === 'raw_mode'),
  });
  const { page, host } = s;

  // An accepted pass first, so the reset shows.
  await pass(s, SERIES[0]);
  assert.equal((await rows(page))[0].done, true);

  // Angle snapping changes direction: apply a profile with it.
  await page.click('.nav[data-page="curve"]');
  await page.evaluate(() => {
    document.getElementById('advanced').open = true;
  });
  await page.fill('#snap', '5');
  await idle(page);
  await page.click('#applyBtn');
  await page.waitForFunction(
    () => document.getElementById('snack').textContent === 'Настройки применены и прочитаны из драйвера',
  );
  await page.click('.nav[data-page="cal"]');
  assert.equal((await rows(page))[0].done, false, 'the apply started a new series');

  // The raw-count answer comes only once the next pass has started: it still counts.
  holdSource = true;
  const sourcesBefore = calls(s.posted, 'cal_source').length;
  await page.hover('#record');
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', 2);
  for (const step of SERIES[0]) move(host, step);
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_end', 2);
  await answered(s, 'cal_end');
  assert.equal(
    await text(page, '#calError'),
    'Профиль изменяет направление движения. Включите исходные отсчёты кнопкой под измерениями и повторите проход.',
  );
  await waitPosted(s.posted, 'cal_source', sourcesBefore + 1);
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', 3);
  holdSource = false;
  s.release();
  await answered(s, 'cal_source');
  assert.equal(await page.isVisible('#sourceBox'), true);
  for (const step of SERIES[0]) move(host, step);
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_end', 3);
  await answered(s, 'cal_end');
  await waitPosted(s.posted, 'cal_source', sourcesBefore + 2);
  await answered(s, 'cal_source');
  assert.equal(await page.isVisible('#sourceBox'), true);
  assert.equal(
    await text(page, '#sourceHelp'),
    'Для этой кривой нужны исходные отсчёты. Область действия — устройства с настройками по умолчанию.',
  );
  assert.equal(await text(page, '#rawMode'), 'Включить исходные отсчёты');
  await cleanInBothThemes(page, 'calibration page');

  // Cancelling the question changes nothing.
  await page.click('#rawMode');
  assert.equal(await text(page, '#modalTitle'), 'Включить исходные отсчёты?');
  assert.equal(
    await text(page, '#modalBody'),
    'Для устройств с настройками по умолчанию изменится передача исходных координат в Windows Raw Input. ' +
      'Серия измерений начнётся заново.',
  );
  await page.click('#modalActions >> text=Отмена');
  assert.equal(calls(s.posted, 'raw_mode').length, 0);

  const original = (bytes) => bytes[1]; // the default device settings open the header
  assert.equal(original(driverImage(host)), 0);
  const sources = calls(s.posted, 'cal_source').length;
  await page.click('#rawMode');
  holdSwitch = true;
  await page.click('#modalActions >> text=Включить');
  // The write shows its progress on the switch that started it.
  await page.waitForFunction(() => document.getElementById('rawMode').getAttribute('aria-busy') === 'true');
  assert.equal(await text(page, '#rawMode'), 'Запись…');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('rawMode'), '::before').animationName), 'spin');
  assert.equal(await page.isVisible('#snack'), false);
  holdSwitch = false;
  s.release();
  await page.waitForFunction(() => document.getElementById('snack').textContent === 'Исходные отсчёты включены');
  assert.equal(await page.getAttribute('#rawMode', 'aria-busy'), null);
  await answered(s, 'raw_mode');
  assert.deepEqual(calls(s.posted, 'raw_mode')[0].args, { enabled: true });
  assert.equal(original(driverImage(host)), 1, 'the driver holds the switch');
  await waitPosted(s.posted, 'cal_source', sources + 1);
  await answered(s, 'cal_source');
  assert.equal(await page.isHidden('#calError'), true);
  assert.equal(
    await text(page, '#sourceHelp'),
    'Драйвер передаёт исходные отсчёты. Область действия — устройства с настройками по умолчанию.',
  );
  assert.equal(await text(page, '#rawMode'), 'Отключить исходные отсчёты');
  assert.equal(await page.inputValue('#snap'), '5', "the editor's draft stays");

  // With the driver's copy of the counts the same profile measures: X = 300
  // and Y = 30 in the extra information, whatever the snapped motion says.
  const starts = calls(s.posted, 'cal_start').length;
  const ends = calls(s.posted, 'cal_end').length;
  await page.hover('#record');
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', starts + 1);
  move(host, [310, 0], { extra: (30 << 16) | 300 });
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_end', ends + 1);
  await answered(s, 'cal_end');
  assert.equal((await rows(page))[0].angle, '5,7°');
});

test('a pass refused for another driver profile names the mouse and its profile, and switches the editor to it', { skip }, async (t) => {
  const s = await session(t, { image: demoImage() });
  const { page } = s;
  // A change in the editor: the switch asks first, as the editor's own chooser does.
  await page.click('.nav[data-page="curve"]');
  await page.fill('#sense', '1,5');
  await idle(page);
  await page.click('.nav[data-page="cal"]');

  await pass(s, SERIES[0], { mouse: DEMO_MOUSE });
  await page.waitForFunction(() => !document.getElementById('calRefusal').hidden);
  assert.equal(
    await text(page, '#calError'),
    'У мыши другой профиль драйвера. Выберите его в редакторе и начните серию заново.',
    'the refusal itself reads as before',
  );
  assert.equal(
    await text(page, '#refusalText'),
    'Мышь «Демонстрационная мышь» работает с профилем драйвера «Игровой», а в редакторе выбран «default».',
  );
  assert.equal(await text(page, '#refusalSwitch'), 'Выбрать «Игровой» в редакторе');
  assert.equal((await rows(page))[0].done, false);
  await cleanInBothThemes(page, 'calibration page with a refusal for another profile');

  const resets = calls(s.posted, 'cal_reset').length;
  await page.click('#refusalSwitch');
  assert.equal(await text(page, '#modalTitle'), 'Сменить профиль драйвера?');
  await page.click('#modalActions >> text=Отмена');
  assert.equal(calls(s.posted, 'cal_reset').length, resets, 'cancelled: nothing changes');
  assert.equal(await page.isVisible('#calRefusal'), true);

  await page.click('#refusalSwitch');
  await page.click('#modalActions >> text=Сменить');
  await waitPosted(s.posted, 'cal_reset', resets + 1);
  await page.waitForFunction(() => document.getElementById('calRefusal').hidden);
  assert.equal(await page.isHidden('#calError'), true);
  assert.equal(await text(page, '#snack'), 'В редакторе выбран профиль драйвера «Игровой». Начните серию заново.');
  await page.waitForFunction(() => document.activeElement?.id === 'record');
  assert.equal(await page.inputValue('#slotSelect'), '1');
  assert.equal(await page.inputValue('#sense'), '1,2', "the draft is now the profile's own");

  // On its own profile the same mouse measures.
  await pass(s, SERIES[0], { mouse: DEMO_MOUSE });
  assert.deepEqual(calls(s.posted, 'cal_start').at(-1).args, { slot: 1 });
  assert.deepEqual((await rows(page))[0], { done: true, label: 'Проход 1 · вправо', angle: '5,7°' });
  assert.equal(await page.isHidden('#calRefusal'), true);
});

test('while held the stroke is drawn with its running angle; the last stroke stays after release', { skip }, async (t) => {
  const s = await session(t);
  const { page } = s;
  assert.equal(await page.isHidden('#passAngle'), true, 'nothing before a pass');

  await page.hover('#record');
  await page.mouse.down();
  await waitPosted(s.posted, 'cal_start', 1);
  await page.waitForFunction(() => document.getElementById('passAngle').textContent === 'Ждём движения…');
  for (const step of repeat([30, 3], 4)) move(s.host, step);
  await page.waitForFunction(() => document.getElementById('passAngle').textContent === 'Угол сейчас: 5,7°');
  // The trace is drawn: the canvas over the stage holds the stroke's colour.
  const drawn = () =>
    page.evaluate(() => {
      const canvas = document.getElementById('passTrace');
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      let painted = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted += 1;
      return painted;
    });
  await page.waitForFunction(() => {
    const canvas = document.getElementById('passTrace');
    return canvas.width > 0 && canvas.getContext('2d').getImageData(canvas.width / 2 + 20, 0, 1, canvas.height).data.some((v) => v > 0);
  });
  const early = await drawn();
  for (const step of repeat([-5, -40], 3)) move(s.host, step);
  await page.waitForFunction(() => document.getElementById('passAngle').textContent !== 'Угол сейчас: 5,7°');
  assert.match(await text(page, '#passAngle'), /^Угол сейчас: -?\d/);
  assert.deepEqual(await accessibility(page), [], 'while recording');
  await page.mouse.up();
  await waitPosted(s.posted, 'cal_source', 1);
  await answered(s, 'cal_source');
  assert.match(await text(page, '#passAngle'), /^Угол прохода: /);
  assert.ok((await drawn()) > early / 2, 'the last stroke stays drawn');
  // The trace requests stop with the pass: after its end only the one
  // that reads how it ended.
  const ops = s.posted.map((p) => JSON.parse(p).op);
  assert.deepEqual(ops.slice(ops.lastIndexOf('cal_end')), ['cal_end', 'cal_state', 'cal_source']);
  await cleanInBothThemes(page, 'calibration page after a stroke');
  // A new series forgets the stroke.
  await page.click('#restartCal');
  await page.waitForFunction(() => document.getElementById('passAngle').hidden);
});
