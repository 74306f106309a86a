// Screenshots of the frame at the five layout widths in both themes, for a
// person to look at (not a test): node tests/e2e/screenshots.mjs [out-dir]
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD, RealHost, launchBrowser, openPage, ready } from './harness.mjs';

const out = process.argv[2] || join(BUILD, 'screenshots');
mkdirSync(out, { recursive: true });
const browser = await launchBrowser();
const host = await RealHost.start();
try {
  for (const theme of ['light', 'dark']) {
    for (const width of [1600, 1200, 900, 700, 420]) {
      const { page, context } = await openPage(browser, host, { load: false });
      await page.setViewportSize({ width, height: 760 });
      await page.addInitScript((value) => localStorage.setItem('theme', value), theme);
      await page.goto('http://kelvane.localhost/');
      await ready(page);
      await page.evaluate(() => document.fonts.ready);
      await page.click('#helpBtn');
      await page.click('#modalActions button.primary');
      await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
      const file = join(out, `frame-${theme}-${width}.png`);
      await page.screenshot({ path: file });
      console.log(file);
      await context.close();
    }
  }
} finally {
  await host.stop();
  await browser.close();
}
