// Finding and ordering in the saved-profile list with 1,000 profiles (not a
// test): in Chromium against the real host, from a keystroke in the search
// box (or a change of order) to the frame after the list is drawn again.
//   KELVANE_BUILD_DIR=build node bench/page/library_find.mjs [rounds]
// Target: ≤ 100 ms a keystroke or a change of order, two frames included.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { NO_HOST, ORIGIN, RealHost, hasHost, launchBrowser, openPage, ready } from '../../tests/e2e/harness.mjs';

if (!hasHost) {
  console.error(`library_find: ${NO_HOST}`);
  process.exit(1);
}
const rounds = Number(process.argv[2] ?? 15);
const COUNT = 1000;
const WORDS = ['Игровая', 'Рабочая', 'Быстрая', 'Точная', 'Офис', 'Ноутбук', 'Café', 'Ёлка'];
const QUERIES = ['и', 'иг', 'игр', 'игро', 'игров', 'игровая 1', 'игровая 12', 'ёлка', 'cafe 5', ''];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const browser = await launchBrowser();
const host = await RealHost.start();
try {
  const { page } = await openPage(browser, host, { load: false });
  await page.goto(`${ORIGIN}/`);
  await ready(page);
  await page.click('#saveBtn');
  await page.fill('#profileName', 'Образец');
  await page.press('#profileName', 'Enter');
  await page.waitForSelector('#modal', { state: 'hidden' });
  const folder = join(host.data, 'Kelvane', 'profiles');
  const fileOf = (name) => join(folder, `p-${Buffer.from(name.toLowerCase(), 'utf8').toString('hex')}.json`);
  const { edit } = JSON.parse(readFileSync(fileOf('Образец'), 'utf8'));
  for (let at = 0; at < COUNT - 1; at += 1) {
    const name = `${WORDS[at % WORDS.length]} ${at}`;
    writeFileSync(fileOf(name), JSON.stringify({ name, edit, profile: at % 3 ? 'Игры' : 'Работа', saved: 1.7e12 + at * 6e5 }));
  }
  await page.click('.nav[data-page="library"]');
  await page.waitForFunction(
    (count) => document.getElementById('savedCount').textContent === `Сохранено профилей: ${count}`,
    COUNT,
  );
  // Each change is timed in the page: the event, the store, the view, and the next two frames.
  const timed = (change) =>
    page.evaluate(async (change) => {
      const find = document.getElementById('savedFind');
      const sort = document.getElementById('savedSort');
      const start = performance.now();
      if (change.query !== undefined) {
        find.value = change.query;
        find.dispatchEvent(new Event('input', { bubbles: true }));
      } else {
        sort.value = change.sort;
        sort.dispatchEvent(new Event('change', { bubbles: true }));
      }
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      return performance.now() - start;
    }, change);
  const keys = [];
  const orders = [];
  for (let round = 0; round < rounds; round += 1) {
    for (const query of QUERIES) keys.push(await timed({ query }));
    orders.push(await timed({ sort: round % 2 ? 'name' : 'date' }));
  }
  console.log(`library_find ${COUNT} profiles: keystroke median ${median(keys).toFixed(1)} ms, max ${Math.max(...keys).toFixed(1)} ms (${keys.length}); order median ${median(orders).toFixed(1)} ms, max ${Math.max(...orders).toFixed(1)} ms (${orders.length})`);
} finally {
  await host.stop();
  await browser.close();
}
