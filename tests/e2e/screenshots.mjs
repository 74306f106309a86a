// Screenshots of the frame at the five layout widths in both themes, for a
// person to look at (not a test): node tests/e2e/screenshots.mjs [out-dir]
import { RealHost, launchBrowser, openThemed, screenshot, screenshotFolder } from './harness.mjs';

const out = screenshotFolder();
const browser = await launchBrowser();
const host = await RealHost.start();
try {
  for (const theme of ['light', 'dark']) {
    for (const width of [1600, 1200, 900, 700, 420]) {
      const { page, context } = await openThemed(browser, host, { theme, width, height: 760 });
      await page.click('#helpBtn');
      await page.click('#modalActions button.primary');
      await page.waitForFunction(() => document.getElementById('snack').textContent !== '');
      await screenshot(page, out, `frame-${theme}-${width}`, { fullPage: false });
      await context.close();
    }
  }
} finally {
  await host.stop();
  await browser.close();
}
