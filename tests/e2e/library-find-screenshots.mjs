// Screenshots of the profiles page with forty saved profiles: filtered, and
// with the delete snack bar offering «Отменить», in both themes at 1320 and
// 700 px, for a person to look at (not a test):
// node tests/e2e/library-find-screenshots.mjs [out-dir]
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { NO_HOST, RealHost, hasHost, launchBrowser, openThemed, screenshot, screenshotFolder } from './harness.mjs';

if (!hasHost) {
  console.error(`needs the real host: ${NO_HOST}`);
  process.exit(1);
}
const out = screenshotFolder();

const browser = await launchBrowser();
const host = await RealHost.start();
const folder = join(host.data, 'Kelvane', 'profiles');
const fileOf = (name) => join(folder, `p-${Buffer.from(name.toLowerCase(), 'utf8').toString('hex')}.json`);
const GAMES = ['Counter-Strike', 'Quake', 'Игровая быстрая', 'Игровая точная', 'Valorant', 'Overwatch', 'Apex'];
const WORK = ['Рабочая', 'Офис', 'Чертежи', 'Фотошоп', 'Ноутбук', 'Таблицы'];

const shot = (page, name) => screenshot(page, out, name, { fullPage: false });

try {
  let seeded = false;
  for (const theme of ['light', 'dark']) {
    for (const width of [1320, 700]) {
      const { page, context } = await openThemed(browser, host, { theme, width });
      if (!seeded) {
        await page.click('#saveBtn');
        await page.fill('#profileName', 'Основа');
        await page.press('#profileName', 'Enter');
        await page.waitForSelector('#modal', { state: 'hidden' });
        const base = JSON.parse(readFileSync(fileOf('Основа'), 'utf8'));
        for (let at = 0; at < 39; at += 1) {
          const games = at % 2 === 0;
          const list = games ? GAMES : WORK;
          const name = `${list[at % list.length]} ${at + 1}`;
          const edit = { ...base.edit, sensitivity: 0.5 + (at % 9) * 0.25 };
          const saved = Date.UTC(2026, 10, 1, 10) + at * 37 * 3_600_000;
          writeFileSync(fileOf(name), JSON.stringify({ name, edit, profile: games ? 'Игры' : 'Работа', saved }));
        }
        seeded = true;
      }
      await page.click('.nav[data-page="library"]');
      await page.waitForFunction(() => document.getElementById('savedList').getAttribute('aria-busy') === 'false');
      await page.fill('#savedFind', 'игровая');
      await page.locator('#savedTools').scrollIntoViewIfNeeded();
      await page.evaluate(() => window.scrollBy(0, -60));
      await shot(page, `library-find-${theme}-${width}`);
      await page.click('#savedList .saved-row [data-act="delete"]');
      await page.waitForSelector('#snack .snack-action');
      await page.waitForFunction(() => document.getElementById('savedCount').textContent === 'Найдено: 5 из 39');
      await shot(page, `library-undo-${theme}-${width}`);
      await page.click('#snack .snack-action');
      await page.waitForFunction(() => document.getElementById('snack').textContent.endsWith('возвращён'));
      await context.close();
    }
  }
} finally {
  await host.stop();
  await browser.close();
}
