// Screenshots of the editor's error, write-progress and driver-notice states
// in both themes at 790 and 1320 px, for a person to look at (not a test):
// node tests/e2e/editor-ux-screenshots.mjs [out-dir]   (needs the real host)
import {
  NO_HOST,
  RealHost,
  hasHost,
  holdDevice,
  idle,
  launchBrowser,
  openThemed,
  screenshot,
  screenshotFolder,
} from './harness.mjs';

if (!hasHost) {
  console.error(NO_HOST);
  process.exit(1);
}
const out = screenshotFolder();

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
          const { page, context } = await openThemed(browser, host, { theme, width, height: 850 });
          await state.show(page);
          await screenshot(page, out, `editor-ux-${name}-${theme}-${width}`, { fullPage: state.full === true });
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
