// Screenshots of the page with 2,000 driver profiles and 2,000 devices: the
// start while the large configuration loads, the profile chooser open and
// filtered, the devices page with its chooser open, in both themes at 790 px
// and in a wide window, for a person to look at (not a test):
// node tests/e2e/large-screenshots.mjs [out-dir]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BUILD, NO_HOST, RealHost, hasHost, launchBrowser, openThemed, ready, screenshot, screenshotFolder } from './harness.mjs';

if (!hasHost) {
  console.error(`needs the real host: ${NO_HOST}`);
  process.exit(1);
}
const out = screenshotFolder();
const scratch = mkdtempSync(join(tmpdir(), 'kelvane-shots-'));
const image = join(scratch, 'large.image');
spawnSync(join(BUILD, 'bin', 'kelvane-demo-image'), ['--profiles', '2000', '--devices', '2000', image], { stdio: 'inherit' });

const browser = await launchBrowser();
const host = await RealHost.start({ sim: ['--image', image] });

const shot = (page, name, fullPage = true) => screenshot(page, out, name, { fullPage });

try {
  for (const theme of ['light', 'dark']) {
    for (const width of [1600, 790]) {
      // The init reply is held back for the first picture.
      const session = await openThemed(browser, host, {
        theme,
        width,
        wait: false,
        hold: (text) => JSON.parse(text).op === 'init',
      });
      const { page, context } = session;
      await shot(page, `large-loading-${theme}-${width}`, false);
      session.release();
      await ready(page);
      await page.evaluate(() => document.fonts.ready);

      await page.click('#slotFilter');
      await page.keyboard.press('ArrowDown');
      await shot(page, `large-profiles-open-${theme}-${width}`, false);
      await page.keyboard.type('19');
      await shot(page, `large-profiles-filtered-${theme}-${width}`, false);
      await page.keyboard.press('Escape');

      await page.click('.nav[data-page="devices"]');
      await page.click('#deviceFilter');
      await page.keyboard.press('ArrowUp');
      await shot(page, `large-devices-open-${theme}-${width}`, false);
      await page.keyboard.type('нет такой');
      await shot(page, `large-devices-none-${theme}-${width}`, false);
      await page.keyboard.press('Escape');
      await context.close();
    }
  }
} finally {
  await host.stop();
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
