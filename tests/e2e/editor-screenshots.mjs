// Screenshots of the curve editor in both themes at 1600 and 700 px, with the
// fine-tuning block open and a two-curve plot, for a person to look at (not a
// test): node tests/e2e/editor-screenshots.mjs [out-dir]
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD, RealHost, ORIGIN, idle, launchBrowser, openPage, ready } from './harness.mjs';

const out = process.argv[2] || join(BUILD, 'screenshots');
mkdirSync(out, { recursive: true });
const browser = await launchBrowser();
const host = await RealHost.start();
try {
  for (const theme of ['light', 'dark']) {
    for (const width of [1600, 700]) {
      const { page, context } = await openPage(browser, host, { load: false });
      await page.setViewportSize({ width, height: 1100 });
      await page.addInitScript((value) => localStorage.setItem('theme', value), theme);
      await page.goto(`${ORIGIN}/`);
      await ready(page);
      await page.evaluate(() => document.fonts.ready);
      await page.selectOption('#modeSelect', 'linear');
      await page.fill('#ratio', '1.4');
      await page.locator('#advanced summary').click();
      await idle(page);
      const file = join(out, `editor-${theme}-${width}.png`);
      await page.screenshot({ path: file, fullPage: true });
      console.log(file);
      await context.close();
    }
  }
} finally {
  await host.stop();
  await browser.close();
}
