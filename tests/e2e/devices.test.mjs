// The devices page in a real browser, against the real native side with the
// stand-in driver holding a configuration with several mice.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  BUILD,
  NO_HOST,
  RealHost,
  cleanInBothThemes,
  holdDevice,
  driverImage,
  hasHost,
  browserSessions,
  text,
} from './harness.mjs';

const skip = !hasHost && NO_HOST;

const { session } = browserSessions({ wait: 'ready', to: 'devices' });
let folder;
before(() => {
  folder = mkdtempSync(join(tmpdir(), 'kelvane-devices-'));
});
after(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// Image layout: the header, the profile records, then the device records.
const HEADER = 40;
const PROFILE_SIZE = 5184;
const DEVICE_SIZE = 1456;
const PROFILE_COUNT = 32;
const DEVICE_COUNT = 36;
const DEVICE = { name: 0, nameUnits: 256, id: 1024, idUnits: 200, config: 1424 };
const CONFIG = { disabled: 0, original: 1, lockTime: 2, dpi: 4, polling: 8 };

function writeText(bytes, at, units, textValue) {
  bytes.fill(0, at, at + 2 * units);
  bytes.write(textValue, at, 'utf16le');
}

// The demonstration configuration with three device-specific entries: one
// with a name, one known only by its identifier, one with neither.
const MICE = [
  { name: 'Рабочая мышь', id: 'Logitech USB Receiver Mouse', dpi: 800, polling: 1000 },
  { name: '', id: 'PixArt USB Optical Mouse', dpi: 1600, polling: 500 },
  { name: '', id: '', dpi: 400, polling: 125 },
];
let imageCount = 0;
function imageWithMice(mice = MICE) {
  const demo = join(folder, `demo-${++imageCount}.image`);
  const made = spawnSync(join(BUILD, 'bin', 'kelvane-demo-image'), [demo], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const base = readFileSync(demo);
  const devicesAt = HEADER + base.readUInt32LE(PROFILE_COUNT) * PROFILE_SIZE;
  const template = base.subarray(devicesAt, devicesAt + DEVICE_SIZE);
  const image = Buffer.alloc(devicesAt + mice.length * DEVICE_SIZE);
  base.copy(image, 0, 0, devicesAt);
  image.writeUInt32LE(mice.length, DEVICE_COUNT);
  mice.forEach((mouse, k) => {
    const at = devicesAt + k * DEVICE_SIZE;
    template.copy(image, at);
    writeText(image, at + DEVICE.name, DEVICE.nameUnits, mouse.name);
    writeText(image, at + DEVICE.id, DEVICE.idUnits, mouse.id);
    const config = at + DEVICE.config;
    image.fill(0, config, config + 3);
    image.writeInt32LE(mouse.dpi, config + CONFIG.dpi);
    image.writeInt32LE(mouse.polling, config + CONFIG.polling);
  });
  writeFileSync(demo, image);
  return { file: demo, image, devicesAt };
}

// Every test serves an image with mice of its own and starts on the devices page.
async function withMice(t, options = {}, mice = MICE) {
  const made = imageWithMice(mice);
  return { ...(await session(t, { ...options, image: made.file })), ...made };
}

// What the controls show: [dpi, polling, enabled, fixed interval, original].
const controls = (page) =>
  page.evaluate(() => {
    const get = (id) => document.getElementById(id);
    return [get('inputDpi').value, get('inputPolling').value, get('devEnabled').checked, get('devTime').checked, get('devOriginal').checked];
  });

const ERROR_NUMBERS = 'Укажите целые неотрицательные DPI и частоту.';
const UNREAD = 'Параметры не прочитаны: драйвер не ответил. Они появятся здесь, когда драйвер подключится.';
const ERROR_LOCK = 'Для фиксированного интервала укажите частоту опроса.';

test('entries, scope line and the checks of the numbers and switches', { skip }, async (t) => {
  const { page, posted } = await withMice(t);
  const options = await page.$$eval('#deviceSelect option', (all) => all.map((o) => [o.value, o.textContent]));
  assert.deepEqual(options, [
    ['-1', 'По умолчанию'],
    ['0', 'Рабочая мышь'],
    ['1', 'PixArt USB Optical Mouse'],
    ['2', 'Устройство 3'],
  ]);
  assert.equal(await page.inputValue('#deviceSelect'), '-1');
  assert.equal(await text(page, '#deviceScope'), 'Применяется ко всем мышам без отдельной конфигурации в драйвере.');
  assert.equal(await page.isDisabled('#deviceApply'), true, 'nothing changed yet');
  await cleanInBothThemes(page, 'the devices page');

  await page.selectOption('#deviceSelect', '1');
  assert.equal(await text(page, '#deviceScope'), 'PixArt USB Optical Mouse');
  assert.deepEqual(await controls(page), ['1600', '500', true, false, false]);

  // Numbers the driver cannot take, and the edges it can: [DPI, polling, error].
  const cases = [
    ['1.5', '500', ERROR_NUMBERS],
    ['-1', '500', ERROR_NUMBERS],
    ['', '500', ERROR_NUMBERS],
    ['2147483648', '500', ERROR_NUMBERS],
    ['1600', '0.5', ERROR_NUMBERS],
    ['1600', '', ERROR_NUMBERS],
    ['2147483647', '2147483647', ''],
    ['0', '0', ''],
  ];
  for (const [dpi, polling, error] of cases) {
    const what = `DPI ${JSON.stringify(dpi)}, polling ${JSON.stringify(polling)}`;
    await page.fill('#inputDpi', dpi);
    await page.fill('#inputPolling', polling);
    const shown = (await page.isVisible('#deviceError')) ? await text(page, '#deviceError') : '';
    assert.equal(shown, error, what);
    assert.equal(await page.isDisabled('#deviceApply'), error !== '', `apply with ${what}`);
    const invalid = await page.$$eval('[aria-invalid="true"]', (all) => all.map((input) => input.id));
    assert.equal(invalid.length > 0, error !== '', `fields marked with ${what}`);
  }
  // DPI 0 and polling 0 are accepted; the fixed interval then needs a polling rate,
  // and its message wins over the numbers' one.
  await page.check('#devTime');
  assert.equal(await text(page, '#deviceError'), ERROR_LOCK);
  assert.equal(await page.isDisabled('#deviceApply'), true);
  await cleanInBothThemes(page, 'the devices page with an error line');
  await page.fill('#inputDpi', '-5');
  assert.equal(await text(page, '#deviceError'), ERROR_LOCK);
  await page.fill('#inputDpi', '1600');
  await page.fill('#inputPolling', '500');
  assert.equal(await page.isVisible('#deviceError'), false);
  assert.equal(await page.isEnabled('#deviceApply'), true, 'the fixed interval is a change');

  // Re-ticking back to the stored value disables apply again.
  await page.uncheck('#devTime');
  assert.equal(await page.isDisabled('#deviceApply'), true);
  for (const box of ['#devEnabled', '#devOriginal']) {
    await page.click(box);
    assert.equal(await page.isEnabled('#deviceApply'), true, `${box} changed`);
    await page.press(box, 'Space');
    assert.equal(await page.isDisabled('#deviceApply'), true, `${box} back to its stored value`);
  }

  // Choosing another entry drops unsent changes, once confirmed.
  await page.fill('#inputDpi', '999');
  await page.selectOption('#deviceSelect', '2');
  await page.click('#modalActions button.primary');
  assert.deepEqual(await controls(page), ['400', '125', true, false, false]);
  assert.equal(await text(page, '#deviceScope'), '');
  await page.selectOption('#deviceSelect', '1');
  assert.deepEqual(await controls(page), ['1600', '500', true, false, false]);
  assert.equal(posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'device_apply').length, 0, 'nothing sent');
});

// The line under a box, as its error message names it ('' when none shows).
async function boxNote(page, box) {
  const id = await page.getAttribute(box, 'aria-errormessage');
  if (!id || !(await page.isVisible(`#${id}`))) return '';
  return (await text(page, `#${id}`)).replace(/\s/g, ' ');
}

test('a comma in a whole-number box is refused at the box, and Enter goes there instead of applying', { skip }, async (t) => {
  const { page, posted } = await withMice(t);
  await page.selectOption('#deviceSelect', '1');
  for (const [box, good] of [
    ['#inputDpi', '1600'],
    ['#inputPolling', '500'],
  ]) {
    await page.fill(box, '1,5');
    assert.equal(await page.inputValue(box), '1,5', `${box} keeps what was typed`);
    assert.equal(await text(page, '#deviceError'), ERROR_NUMBERS, 'the line at the bottom stays');
    assert.equal(await boxNote(page, box), 'Введите целое число от 0 до 2 147 483 647');
    assert.equal(await page.getAttribute(box, 'aria-invalid'), 'true');
    assert.equal(await page.isDisabled('#deviceApply'), true, `apply with ${box} 1,5`);
    await page.focus('#devEnabled');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), box.slice(1), 'Enter goes to the refused box');
    await page.fill(box, good);
    assert.equal(await boxNote(page, box), '', `${box} accepted again`);
  }
  await page.fill('#inputPolling', '0');
  await page.check('#devTime');
  assert.equal(await boxNote(page, '#inputPolling'), ERROR_LOCK);
  assert.equal(await boxNote(page, '#inputDpi'), '');
  await cleanInBothThemes(page, 'refused boxes with their lines');
  assert.equal(posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'device_apply').length, 0, 'nothing sent');
});

test('unsent settings are marked, asked about before they are dropped, and Enter applies them', { skip }, async (t) => {
  const { page, posted } = await withMice(t);
  await page.selectOption('#deviceSelect', '1');
  assert.equal(await page.isVisible('#deviceDirty'), false);
  await page.fill('#inputDpi', '999');
  assert.equal(await page.isVisible('#deviceDirty'), true, 'the change is marked');

  // Another entry: cancelled, the edit and the choice stay.
  await page.selectOption('#deviceSelect', '2');
  assert.equal(await text(page, '#modalTitle'), 'Сменить устройство?');
  await page.click('#modalActions button.text');
  assert.equal(await page.inputValue('#deviceSelect'), '1');
  assert.equal(await page.inputValue('#inputDpi'), '999');

  // Leaving the page: cancelled, then confirmed.
  await page.click('.nav[data-page="curve"]');
  assert.equal(await text(page, '#modalTitle'), 'Уйти со страницы устройств?');
  await page.click('#modalActions button.text');
  assert.equal(await page.isHidden('#page-devices'), false);
  await page.click('.nav[data-page="curve"]');
  await page.click('#modalActions button.primary');
  assert.equal(await page.isHidden('#page-devices'), true);
  await page.click('.nav[data-page="devices"]');
  assert.equal(await page.inputValue('#inputDpi'), '1600', 'the unsent edit is gone');
  assert.equal(await page.isVisible('#deviceDirty'), false);

  // Enter in a box applies.
  await page.fill('#inputDpi', '1700');
  await page.press('#inputDpi', 'Enter');
  await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
  assert.equal(await text(page, '#snack'), 'Драйвер подтвердил параметры устройства');
  const sent = posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'device_apply');
  assert.deepEqual(sent.map((c) => [c.args.index, c.args.config.dpi]), [[1, 1700]]);
  assert.equal(await page.isVisible('#deviceDirty'), false, 'nothing unsent after the write');
});

test('apply writes exactly that device’s settings and confirms', { skip }, async (t) => {
  const { page, host, posted, image: before, devicesAt } = await withMice(t);
  await page.selectOption('#deviceSelect', '1');
  await page.fill('#inputDpi', '3200');
  await page.fill('#inputPolling', '250');
  await page.uncheck('#devEnabled');
  await page.check('#devTime');
  await page.check('#devOriginal');
  await page.click('#deviceApply');
  await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
  assert.equal(await text(page, '#snack'), 'Драйвер подтвердил параметры устройства');
  const sent = posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'device_apply');
  assert.deepEqual(
    sent.map((c) => c.args),
    [{ index: 1, config: { disabled: true, dpi: 3200, lock_time: true, original: true, polling: 250 } }],
  );

  // The driver holds the new settings for device 1 and nothing else changed.
  const after = driverImage(host);
  assert.equal(after.length, before.length);
  const config = devicesAt + DEVICE_SIZE + DEVICE.config;
  assert.deepEqual(
    {
      disabled: after[config + CONFIG.disabled],
      original: after[config + CONFIG.original],
      lockTime: after[config + CONFIG.lockTime],
      dpi: after.readInt32LE(config + CONFIG.dpi),
      polling: after.readInt32LE(config + CONFIG.polling),
    },
    { disabled: 1, original: 1, lockTime: 1, dpi: 3200, polling: 250 },
  );
  const expected = Buffer.from(before);
  expected[config + CONFIG.disabled] = 1;
  expected[config + CONFIG.original] = 1;
  expected[config + CONFIG.lockTime] = 1;
  expected.writeInt32LE(3200, config + CONFIG.dpi);
  expected.writeInt32LE(250, config + CONFIG.polling);
  assert.ok(after.equals(expected), 'only these settings of that device changed');

  // The page shows the new state: still this device, nothing left to apply,
  // and the editor's undo offered.
  assert.equal(await page.inputValue('#deviceSelect'), '1');
  assert.deepEqual(await controls(page), ['3200', '250', false, true, true]);
  assert.equal(await page.isDisabled('#deviceApply'), true);
  await page.click('.nav[data-page="curve"]');
  assert.equal(await page.isVisible('#undoBtn'), true);
  assert.equal(await page.isVisible('#dirtyDot'), false, 'the editor draft stays as it was');
});

test('a write shows its progress on its button and clears an older message', { skip }, async (t) => {
  let holdWrite = false;
  const { page, release } = await withMice(t, { hold: (posted) => holdWrite && posted.includes('"device_apply"') });
  const button = () =>
    page.evaluate(() => {
      const apply = document.getElementById('deviceApply');
      return {
        busy: apply.getAttribute('aria-busy'),
        text: apply.textContent.trim(),
        spinner: getComputedStyle(apply, '::before').animationName,
      };
    });
  await page.selectOption('#deviceSelect', '1');
  await page.fill('#inputDpi', '1200');
  await page.click('#deviceApply');
  await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
  assert.equal(await page.isVisible('#snack'), true);

  holdWrite = true;
  await page.fill('#inputDpi', '2400');
  await page.click('#deviceApply');
  await page.waitForFunction(() => document.getElementById('deviceApply').getAttribute('aria-busy') === 'true');
  assert.deepEqual(await button(), { busy: 'true', text: 'Запись…', spinner: 'spin' });
  assert.equal(await page.isVisible('#snack'), false, 'the earlier confirmation is not this write’s');
  release();
  await page.waitForFunction(() => !document.getElementById('deviceApply').hasAttribute('aria-busy'));
  assert.deepEqual(await button(), { busy: null, text: 'Применить к устройству', spinner: 'none' });
  assert.equal(await text(page, '#snack'), 'Драйвер подтвердил параметры устройства');
  assert.equal(await page.isVisible('#snack'), true);
  assert.equal(await page.inputValue('#inputDpi'), '2400');
});

test('a refused write shows the native message and changes nothing', { skip }, async (t) => {
  const { page, host, posted, image: before } = await withMice(t, { sim: ['--refuse-writes'] });
  await page.fill('#inputDpi', '1200');
  await page.focus('#deviceApply');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
  const shown = await text(page, '#snack');
  assert.notEqual(shown, 'Драйвер подтвердил параметры устройства');
  console.log('REFUSED', shown);
  assert.equal(posted.map((p) => JSON.parse(p)).filter((c) => c.op === 'device_apply').length, 1);
  assert.deepEqual(driverImage(host), before, 'the driver holds what it held');
  assert.equal(await page.inputValue('#inputDpi'), '1200', 'the working copy stays');
  assert.equal(await page.isEnabled('#deviceApply'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'deviceApply', 'focus stays on the button');
});

test('without a driver the entries show, no value passes for read and apply stays disabled', { skip }, async (t) => {
  const { page } = await withMice(t, { driver: false });
  assert.equal(await text(page, '#statusText'), 'Без драйвера');
  const options = await page.$$eval('#deviceSelect option', (all) => all.map((o) => o.textContent));
  assert.equal(options[0], 'По умолчанию');
  assert.equal(await page.isVisible('#driverNotice'), true, 'the cause and the way out, as on the editor');
  assert.equal(await text(page, '#noticeTitle'), 'Драйвер Glissor не найден');
  assert.equal(await page.isVisible('#noticeRefresh'), true);
  assert.equal(await text(page, '#deviceUnread'), UNREAD);
  assert.deepEqual(await controls(page), ['', '', false, false, false]);
  for (const id of ['#inputDpi', '#inputPolling', '#devEnabled', '#devTime', '#devOriginal', '#deviceApply']) {
    assert.equal(await page.isDisabled(id), true, id);
  }
  assert.equal(await page.isVisible('#deviceError'), false);
  assert.equal(await page.isVisible('#deviceDirty'), false);
  await cleanInBothThemes(page, 'the devices page without a driver');
});

test('a busy driver: every page says so and offers the refresh; the values come once it is free', { skip }, async (t) => {
  const made = imageWithMice();
  const host = await RealHost.start({ sim: ['--image', made.file] });
  t.after(() => host.stop());
  const { holder, ended } = await holdDevice(host, 120);
  const { page } = await session(t, { host });
  assert.equal(await text(page, '#noticeTitle'), 'Драйвер занят другой программой');
  assert.equal(await text(page, '#deviceUnread'), UNREAD);
  assert.deepEqual((await controls(page)).slice(0, 2), ['', ''], 'no DPI or polling shown as read');
  assert.equal(await page.isDisabled('#deviceApply'), true);
  await cleanInBothThemes(page, 'the devices page with a busy driver');
  for (const key of ['cal', 'library', 'devices']) {
    await page.click(`.nav[data-page="${key}"]`);
    assert.equal(await page.isVisible('#driverNotice'), true, key);
    assert.equal(await page.isVisible('#noticeRefresh'), true, key);
  }
  // The other program lets go early.
  holder.kill();
  await ended;
  await page.waitForFunction(() => document.getElementById('driverNotice').hidden, null, { timeout: 15000 });
  assert.equal(await page.isVisible('#deviceUnread'), false);
  assert.notEqual(await page.inputValue('#inputDpi'), '', 'the default entry as read');
  assert.equal(await page.isEnabled('#inputDpi'), true);
});

test('names from the driver cannot turn the line around: overrides and control codes show as what they are', { skip }, async (t) => {
  const { page } = await withMice(t, {}, [
    { name: 'Мышь \u202Eexe.lmth', id: 'USB\u0007Mouse\u2067', dpi: 800, polling: 1000 },
    { name: '', id: 'Pad\u0001\u009B', dpi: 800, polling: 1000 },
  ]);
  const options = await page.$$eval('#deviceSelect option', (all) => all.map((o) => o.textContent));
  assert.deepEqual(options, ['По умолчанию', 'Мышь \\u202Eexe.lmth', 'Pad\u2401\\u009B']);
  await page.selectOption('#deviceSelect', '0');
  assert.equal(await text(page, '#deviceScope'), 'USB\u2407Mouse\\u2067');
  assert.equal(await page.$eval('#deviceScope', (el) => getComputedStyle(el).unicodeBidi), 'isolate');
  await cleanInBothThemes(page, 'the devices page with odd names');
});

test('each entry says the driver profile its mice use; the mouse the calibration saw move is marked', { skip }, async (t) => {
  const s = await withMice(t);
  const { page, host } = s;
  assert.equal(await text(page, '#deviceProfile'), 'Профиль драйвера: «default»');
  assert.equal(await page.isHidden('#deviceMoving'), true, 'no mouse measured yet');
  await page.selectOption('#deviceSelect', '0');
  assert.equal(await text(page, '#deviceProfile'), 'Профиль драйвера: «Игровой»');

  // A pass with the mouse known only by its identifier (refused: the editor
  // is on the first profile, the mouse uses the second).
  await page.click('.nav[data-page="cal"]');
  await page.waitForFunction(() => document.activeElement?.id === 'record');
  const posts = () => s.posted.map((p) => JSON.parse(p).op);
  await page.keyboard.down('Space');
  await page.waitForFunction(() => document.getElementById('record').classList.contains('recording'));
  const until = async (check) => {
    while (!check()) await new Promise((resolve) => setTimeout(resolve, 10));
  };
  await until(() => posts().includes('cal_start'));
  host.send({ raw: { handle: 9, id: 'PixArt USB Optical Mouse', x: 300, y: 0, extra: 0, absolute: false, foreground: true } });
  await page.keyboard.up('Space');
  await page.waitForFunction(() => !document.getElementById('calRefusal').hidden);

  await page.click('.nav[data-page="devices"]');
  await page.waitForFunction(() => !document.getElementById('deviceMoving').hidden);
  assert.equal(await page.inputValue('#deviceSelect'), '0');
  assert.equal(
    await text(page, '#deviceMovingText'),
    'При последнем проходе калибровки двигалась мышь «PixArt USB Optical Mouse».',
  );
  await cleanInBothThemes(page, 'the devices page naming the mouse that moved');
  await page.click('#deviceMovingPick');
  await page.waitForFunction(() => document.getElementById('deviceMovingPick').hidden);
  assert.equal(await page.inputValue('#deviceSelect'), '1');
  assert.equal(await text(page, '#deviceMovingText'), 'Мышь «PixArt USB Optical Mouse» двигалась при последнем проходе калибровки.');
  assert.equal(await text(page, '#deviceProfile'), 'Профиль драйвера: «Игровой»');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'deviceSelect', 'the focus goes to the chooser');
  await cleanInBothThemes(page, 'the devices page on the mouse that moved');
});
