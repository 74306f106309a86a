// Screenshots of the editor's error, write-progress and driver-notice states
// in both themes at 790 and 1320 px, for a person to look at (not a test):
// node tests/e2e/editor-ux-screenshots.mjs [out-dir]   (needs the real host)
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD, NO_HOST, ORIGIN, RealHost, hasHost, holdDevice, idle, launchBrowser, openPage, ready } from './harness.mjs';

if (!hasHost) {
  console.error(NO_HOST);
  process.exit(1);
}
const out = process.argv[2] || join(BUILD, 'screenshots');
mkdirSync(out, { recursive: true });

// What each state needs before its picture: the host and the steps on the page.
const STATES = {
  error: {
    host: () => RealHost.start(),
    async show(page) {
      await page.locator('#advanced summary').click();
      await page.fill('#sense', '1,5,5');
      await page.fill('#snap', '50');
      await page.locator('#sense').blur();
    },
    full: true,
  },
  progress: {
    host: () => RealHost.start({ sim: ['--delay-ms', '4000'] }),
    async show(page) {
      await page.fill('#sense', '1,5');
      await idle(page);
      await page.click('#applyBtn');
      await page.waitForTimeout(400);
    },
  },
  missing: { host: () => RealHost.start({ driver: false }), async show() {} },
  busy: {
    async host() {
      const host = await RealHost.start();
      ({ holder: host.holder } = await holdDevice(host, 30));
      return host;
    },
    async show() {},
  },
};

const browser = await launchBrowser();
try {
  for (const [name, state] of Object.entries(STATES)) {
    for (const width of [790, 1320]) {
      for (const theme of ['light', 'dark']) {
        const host = await state.host();
        try {
          const { page, context } = await openPage(browser, host, { load: false });
          await page.setViewportSize({ width, height: 850 });
          await page.addInitScript((value) => localStorage.setItem('theme', value), theme);
          await page.goto(`${ORIGIN}/`);
          await ready(page);
          await page.evaluate(() => document.fonts.ready);
          await state.show(page);
          const file = join(out, `editor-ux-${name}-${theme}-${width}.png`);
          await page.screenshot({ path: file, fullPage: state.full === true });
          console.log(file);
          await context.close();
        } finally {
          host.holder?.kill('SIGTERM');
          await host.stop();
        }
      }
    }
  }
} finally {
  await browser.close();
}
