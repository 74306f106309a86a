// The page with a very large driver configuration, in a real browser against
// the real native side: the stand-in driver holds 2,000 profiles and 2,000
// devices written by kelvane-demo-image.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  BUILD,
  NO_HOST,
  SIM,
  accessibility,
  cleanInBothThemes,
  driverImage,
  hasHost,
  posts,
  ready,
  settleTheme,
  browserSessions,
} from './harness.mjs';

const skip = !hasHost && NO_HOST;
const COUNT = 2000;

// What kelvane-demo-image writes for --profiles N --devices N.
const profileName = (k) => `Профиль ${String(k + 1).padStart(4, '0')}`;
const mouseName = (k) => `Мышь ${String(k + 1).padStart(4, '0')}`;
const mouseId = (k) => `HID\\VID_046D&PID_C0${String(k + 1).padStart(4, '0')}`;
const mouseDpi = (k) => 400 + 200 * (k % 8);
// Every third profile from the second on has a natural curve (mode 2).
const profileMode = (k) => ['6', '2', 'linear'][k % 3];

// Image layout: the header, the profile records, then the device records.
const HEADER = 40;
const PROFILE_SIZE = 5184;
const DEVICE_SIZE = 1456;
const DEVICE_CONFIG = 1424;
const CONFIG = { dpi: 4, polling: 8 };
const deviceConfig = (k) => HEADER + COUNT * PROFILE_SIZE + k * DEVICE_SIZE + DEVICE_CONFIG;

const { session } = browserSessions();
let folder;
let image;
let small; // the demonstration image: two profiles, two devices
before(() => {
  if (skip) return;
  folder = mkdtempSync(join(tmpdir(), 'kelvane-large-'));
  image = join(folder, 'large.image');
  const made = spawnSync(
    join(BUILD, 'bin', 'kelvane-demo-image'),
    ['--profiles', String(COUNT), '--devices', String(COUNT), image],
    { encoding: 'utf8' },
  );
  assert.equal(made.status, 0, made.stderr);
  small = join(folder, 'demo.image');
  const demo = spawnSync(join(BUILD, 'bin', 'kelvane-demo-image'), [small], { encoding: 'utf8' });
  assert.equal(demo.status, 0, demo.stderr);
});
after(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// A large init takes a while on a loaded machine.
const openLarge = (t) => session(t, { image, wait: 'ready', timeout: 60000 });

// The options the open list shows now: text, position and set size.
function shownOptions(page, list) {
  return page.$$eval(`#${list} [role="option"]`, (rows) =>
    rows.map((row) => ({
      text: row.querySelector('.chooser-text').textContent,
      hint: row.querySelector('.chooser-hint')?.textContent ?? '',
      at: Number(row.getAttribute('aria-posinset')),
      of: Number(row.getAttribute('aria-setsize')),
      selected: row.getAttribute('aria-selected') === 'true',
    })),
  );
}

// The option the combobox points at.
function activeOption(page, box) {
  return page.evaluate((id) => {
    const input = document.getElementById(id);
    const row = document.getElementById(input.getAttribute('aria-activedescendant') ?? '');
    return row && { text: row.querySelector('.chooser-text').textContent, at: Number(row.getAttribute('aria-posinset')) };
  }, box);
}

// Scrolls the open list from top to bottom as a wheel would, collecting
// every option that comes into view, by position.
function scrollThrough(page, list) {
  return page.evaluate(async (id) => {
    const box = document.getElementById(id);
    const seen = new Map();
    box.scrollTop = 0;
    for (;;) {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      for (const row of box.querySelectorAll('[role="option"]')) {
        seen.set(Number(row.getAttribute('aria-posinset')), row.querySelector('.chooser-text').textContent);
      }
      if (box.scrollTop + box.clientHeight >= box.scrollHeight - 1) break;
      box.scrollTop += box.clientHeight;
    }
    return [...seen].sort((a, b) => a[0] - b[0]).map(([, text]) => text);
  }, list);
}

test('the profile chooser lists every driver profile, filters as typed and opens the last one by keyboard', { skip }, async (t) => {
  const { page, posted } = await openLarge(t);
  const box = page.getByRole('combobox', { name: 'Профиль драйвера' });
  assert.equal(await box.inputValue(), profileName(0));
  assert.equal(await page.locator('#slotSelect').count(), 0, 'no select of thousands of options');

  // Opened from the keyboard, the list starts on the chosen profile and holds all of them.
  await box.focus();
  await page.keyboard.press('ArrowDown');
  assert.equal(await box.getAttribute('aria-expanded'), 'true');
  assert.deepEqual(await activeOption(page, 'slotFilter'), { text: profileName(0), at: 1 });
  const first = (await shownOptions(page, 'slotList'))[0];
  assert.deepEqual(first, { text: profileName(0), hint: 'Без ускорения', at: 1, of: COUNT, selected: true });
  const all = await scrollThrough(page, 'slotList');
  assert.deepEqual(all, Array.from({ length: COUNT }, (_, k) => profileName(k)));

  // Escape closes and keeps the choice; up from a closed list starts at the end.
  await page.keyboard.press('Escape');
  assert.equal(await box.getAttribute('aria-expanded'), 'false');
  assert.equal(await box.inputValue(), profileName(0));
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await activeOption(page, 'slotFilter'), { text: profileName(COUNT - 1), at: COUNT });
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await activeOption(page, 'slotFilter'), { text: profileName(COUNT - 2), at: COUNT - 1 });
  await page.keyboard.press('ArrowDown');

  // Enter opens the highlighted profile in the editor; the focus stays in the chooser.
  const before = posted.length;
  await page.keyboard.press('Enter');
  await posts(posted.slice(before), (c) => c.op === 'response_curve' && c.args.slot === COUNT - 1, 1, 'the plot of the last profile');
  await page.waitForFunction(() => document.getElementById('plot').getAttribute('aria-busy') === 'false');
  assert.equal(await box.inputValue(), profileName(COUNT - 1));
  assert.equal(await box.getAttribute('aria-expanded'), 'false');
  assert.equal(await page.inputValue('#modeSelect'), profileMode(COUNT - 1));
  assert.equal(await page.evaluate(() => document.activeElement.id), 'slotFilter');
  assert.ok(posted.slice(before).some((text) => JSON.parse(text).op === 'cal_reset'), 'the calibration series starts again');

  // Typing filters by every word, case aside; the count is said.
  await box.fill('ПРОФИЛЬ  19');
  const names = Array.from({ length: COUNT }, (_, k) => profileName(k));
  const matching = names.filter((name) => name.includes('19'));
  const filtered = await shownOptions(page, 'slotList');
  assert.equal(filtered[0].of, matching.length);
  assert.deepEqual(filtered.slice(0, 3).map((o) => o.text), matching.slice(0, 3));
  assert.equal(await activeOption(page, 'slotFilter').then((o) => o.text), matching[0], 'the first match is highlighted');
  assert.match(
    await page.textContent('#slotFilter ~ .chooser-pop .chooser-note'),
    new RegExp(`^Найдено: ${matching.length} из 2\\s000$`),
  );
  await box.fill('1234');
  assert.deepEqual((await shownOptions(page, 'slotList')).map((o) => o.text), [profileName(1233)]);

  // Nothing matching: said so, and Enter chooses nothing.
  const quiet = posted.length;
  await box.fill('нет такого');
  assert.equal(await page.locator('#slotList').isVisible(), false);
  assert.equal(await page.textContent('#slotFilter ~ .chooser-pop .chooser-note'), 'Ничего не найдено');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  assert.equal(await box.inputValue(), profileName(COUNT - 1), 'the text goes back to the chosen profile');
  assert.equal(posted.length, quiet, 'nothing was sent');

  // A click on a shown option opens it too.
  await box.fill('0005');
  await page.click('#slotList [role="option"]');
  await page.waitForFunction((name) => document.getElementById('slotFilter').value === name, profileName(4));
  assert.equal(await page.inputValue('#modeSelect'), profileMode(4));
});

test('with unsaved changes the chooser asks first, and cancelling keeps the profile and the edit', { skip }, async (t) => {
  const { page, posted } = await openLarge(t);
  await page.fill('#sense', '1,7');
  const box = page.locator('#slotFilter');
  await box.fill('1500');
  await box.press('Enter');
  await page.waitForSelector('#modal[open]');
  assert.equal(await page.textContent('#modalTitle'), 'Сменить профиль драйвера?');
  assert.equal(await box.inputValue(), profileName(0), 'the chooser shows the profile still being edited');
  await page.click('#modalActions button.text');
  assert.equal(await box.inputValue(), profileName(0));
  assert.equal(await page.inputValue('#sense'), '1,7');
  assert.ok(!posted.some((text) => JSON.parse(text).op === 'cal_reset'));

  await box.fill('1500');
  await box.press('Enter');
  await page.click('#modalActions button.primary');
  await page.waitForFunction((name) => document.getElementById('slotFilter').value === name, profileName(1499));
  assert.equal(await page.inputValue('#sense'), '1');
  assert.equal(await page.inputValue('#modeSelect'), profileMode(1499));
});

test('the device chooser reaches any of 2,000 devices and the device apply writes that device only', { skip }, async (t) => {
  const { page, host, posted } = await openLarge(t);
  await page.click('.nav[data-page="devices"]');
  const box = page.getByRole('combobox', { name: 'Конфигурация драйвера' });
  assert.equal(await box.inputValue(), 'По умолчанию');

  // The last device by keyboard: up from the closed list, then Enter.
  await box.focus();
  await page.keyboard.press('ArrowUp');
  assert.deepEqual(await activeOption(page, 'deviceFilter'), { text: mouseName(COUNT - 1), at: COUNT + 1 });
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#deviceScope'), mouseId(COUNT - 1));
  assert.equal(await page.inputValue('#inputDpi'), String(mouseDpi(COUNT - 1)));

  // A device found by its identifier.
  await box.fill('PID_C01500');
  const found = await shownOptions(page, 'deviceList');
  // The hint names the mouse's id and the driver profile its record uses.
  const hint = `${mouseId(1499)} · Профиль драйвера: «${profileName(1499)}»`;
  assert.deepEqual(found, [{ text: mouseName(1499), hint, at: 1, of: 1, selected: false }]);
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#deviceScope'), mouseId(1499));
  assert.equal(await page.inputValue('#inputDpi'), String(mouseDpi(1499)));

  const before = driverImage(host);
  await page.fill('#inputDpi', '1234');
  await page.click('#deviceApply');
  await page.waitForFunction(() => document.getElementById('snack').textContent === 'Драйвер подтвердил параметры устройства');
  const call = posted.map((text) => JSON.parse(text)).find((c) => c.op === 'device_apply');
  assert.equal(call.args.index, 1499);

  const written = driverImage(host);
  assert.equal(written.readInt32LE(deviceConfig(1499) + CONFIG.dpi), 1234);
  assert.equal(written.readInt32LE(deviceConfig(1499) + CONFIG.polling), 1000);
  // Every other byte is as it was: the neighbours and the rest of the image.
  const changed = [];
  for (let i = 0; i < written.length; i++) if (written[i] !== before[i]) changed.push(i);
  const dpiAt = deviceConfig(1499) + CONFIG.dpi;
  assert.ok(changed.every((i) => i >= dpiAt && i < dpiAt + 4), `only the DPI bytes changed: ${changed.join(', ')}`);
  assert.equal(written.length, before.length);

  // The page shows the same device from the new state, the focus in its chooser.
  assert.equal(await box.inputValue(), mouseName(1499));
  assert.equal(await page.inputValue('#inputDpi'), '1234');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'deviceFilter');

  // Opened again, after another page too, the list starts on the device in use.
  await page.click('.nav[data-page="curve"]');
  await page.click('.nav[data-page="devices"]');
  await box.focus();
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await activeOption(page, 'deviceFilter'), { text: mouseName(1499), at: 1501 });
  await page.keyboard.press('Escape');
});

test('the choosers and the devices page with 2,000 entries are clean for axe in both themes', { skip }, async (t) => {
  const { page } = await openLarge(t);
  await cleanInBothThemes(page, 'editor with 2,000 profiles');

  // The open lists, in the theme the page started in and then in the other.
  for (let round = 0; round < 2; round += 1) {
    await page.click('#slotFilter');
    await page.keyboard.type('19');
    assert.deepEqual(await accessibility(page), [], `open profile list, round ${round}`);
    await page.keyboard.press('Escape');
    await page.click('.nav[data-page="devices"]');
    await page.click('#deviceFilter');
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await accessibility(page), [], `open device list, round ${round}`);
    await page.keyboard.type('нет такой');
    assert.deepEqual(await accessibility(page), [], `device list without matches, round ${round}`);
    await page.keyboard.press('Escape');
    await page.click('.nav[data-page="curve"]');
    await page.click('#themeBtn');
    await settleTheme(page);
  }
  await page.click('.nav[data-page="devices"]');
  await cleanInBothThemes(page, 'devices page with 2,000 devices');
});

test('reading the driver shows progress until the state is in, at start and on refresh', { skip }, async (t) => {
  const { page, release } = await session(t, {
    wait: 'none',
    hold: (text) => ['init', 'refresh'].includes(JSON.parse(text).op),
  });
  const bar = page.getByRole('progressbar', { name: 'Загрузка настроек драйвера' });
  await bar.waitFor();
  assert.equal(await page.getAttribute('#driverBtn', 'aria-busy'), 'true');
  assert.equal(await page.textContent('#statusText'), 'Подключение…');
  await cleanInBothThemes(page, 'page while init runs');
  release();
  await ready(page);
  assert.equal(await bar.count(), 0);
  assert.equal(await page.getAttribute('#driverBtn', 'aria-busy'), null);

  await page.click('#helpBtn');
  await page.click('#modalActions button.primary');
  await bar.waitFor();
  assert.equal(await page.textContent('#statusText'), 'Драйвер подключён', 'the last status stays while refreshing');
  release();
  await page.waitForFunction(() => document.getElementById('snack').textContent === 'Данные драйвера обновлены');
  assert.equal(await bar.count(), 0);
});

test('a refresh between a small and a large configuration swaps the select and the filterable chooser', { skip }, async (t) => {
  const { page, host } = await session(t, { image: small, wait: 'none' });
  await ready(page);
  const refreshTo = async (file) => {
    const written = spawnSync(SIM, ['write', file], { env: host.env, encoding: 'utf8' });
    assert.equal(written.status, 0, written.stderr);
    await page.click('#helpBtn');
    await page.click('#modalActions button.primary');
    await page.waitForFunction(() => document.getElementById('snack').textContent === 'Данные драйвера обновлены', null, {
      timeout: 60000,
    });
    await page.evaluate(() => (document.getElementById('snack').textContent = ''));
  };
  const selectTexts = (id) => page.$$eval(`#${id} option`, (all) => all.map((o) => o.textContent));

  assert.deepEqual(await selectTexts('slotSelect'), ['default', 'Игровой']);
  await refreshTo(image);
  assert.equal(await page.locator('#slotSelect').count(), 0);
  assert.equal(await page.getByRole('combobox', { name: 'Профиль драйвера' }).inputValue(), profileName(0));
  await page.click('.nav[data-page="devices"]');
  assert.equal(await page.locator('#deviceSelect').count(), 0);
  await page.fill('#deviceFilter', mouseName(7));
  await page.press('#deviceFilter', 'Enter');
  assert.equal(await page.textContent('#deviceScope'), mouseId(7));

  await refreshTo(small);
  assert.equal(await page.locator('#deviceFilter').count(), 0);
  assert.deepEqual(await selectTexts('deviceSelect'), ['По умолчанию', 'Демонстрационная мышь', 'PixArt USB Optical Mouse']);
  assert.equal(await page.inputValue('#deviceSelect'), '-1', 'device 8 is gone: the default entry is shown');
  await page.selectOption('#deviceSelect', '0');
  assert.equal(await page.textContent('#deviceScope'), 'Virtual core XTEST pointer');
  await page.click('.nav[data-page="curve"]');
  assert.deepEqual(await selectTexts('slotSelect'), ['default', 'Игровой']);
  await page.selectOption('#slotSelect', '1');
  await page.waitForFunction(() => document.getElementById('modeSelect').value === '2');
  assert.equal(await page.inputValue('#slotSelect'), '1');
});
