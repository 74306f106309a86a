// Screenshots of the curve editor in both themes at 1600 and 700 px, with the
// fine-tuning block open and a two-curve plot, for a person to look at (not a
// test): node tests/e2e/editor-screenshots.mjs [out-dir]
import { RealHost, idle, launchBrowser, openThemed, screenshot, screenshotFolder } from './harness.mjs';

const out = screenshotFolder();
const browser = await launchBrowser();
const host = await RealHost.start();
try {
  for (const theme of ['light', 'dark']) {
    for (const width of [1600, 700]) {
      const { page, context } = await openThemed(browser, host, { theme, width, height: 1100 });
      await page.selectOption('#modeSelect', 'linear');
      await page.fill('#ratio', '1.4');
      await page.locator('#advanced summary').click();
      await idle(page);
      await screenshot(page, out, `editor-${theme}-${width}`);
      await context.close();
    }
  }
} finally {
  await host.stop();
  await browser.close();
}
