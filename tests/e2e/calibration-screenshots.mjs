// Screenshots of the calibration page (empty, mid-series, done, with the
// raw-count box) and of the editor's teaser, in both themes at 1320 and
// 790 px, for a person to look at (not a test):
//   node tests/e2e/calibration-screenshots.mjs [out-dir]
// Needs the built host: the passes are measured by the real native side.
import { NO_HOST, RealHost, hasHost, idle, launchBrowser, openThemed, screenshot, screenshotFolder, waitFor } from './harness.mjs';

if (!hasHost) {
  console.error(NO_HOST);
  process.exit(1);
}

const out = screenshotFolder();

const STROKES = [
  [300, 30],
  [-1000, 35],
  [1000, -35],
  [-1000, 13],
  [1000, -56],
];

// A state the script waits for; a page that never gets there ends the script
// with the reason rather than leaving it waiting.
const until = (check) => waitFor(check, 'the calibration page to answer', 30000);

const count = (posted, op) => posted.filter((p) => JSON.parse(p).op === op).length;

async function pass(host, opened, [x, y]) {
  const { page, posted } = opened;
  const ends = count(posted, 'cal_end');
  await page.hover('#record');
  await page.mouse.down();
  await until(() => count(posted, 'cal_start') > ends);
  host.send({ raw: { handle: 7, id: 'Stand-in mouse', x, y, extra: 0, absolute: false, foreground: true } });
  await page.mouse.up();
  await until(() => count(posted, 'cal_source') > ends);
  await page.waitForTimeout(150);
}

const shoot = (page, name) => screenshot(page, out, name);

const browser = await launchBrowser();
try {
  for (const theme of ['light', 'dark']) {
    for (const width of [1320, 790]) {
      const host = await RealHost.start();
      const opened = await openThemed(browser, host, { theme, width });
      const { page } = opened;
      await idle(page);
      await shoot(page, `teaser-${theme}-${width}`);

      await page.click('.nav[data-page="cal"]');
      await shoot(page, `cal-empty-${theme}-${width}`);
      for (const stroke of STROKES.slice(0, 2)) await pass(host, opened, stroke);
      await shoot(page, `cal-mid-${theme}-${width}`);
      for (const stroke of STROKES.slice(2)) await pass(host, opened, stroke);
      await shoot(page, `cal-done-${theme}-${width}`);

      // A snapping profile: the next pass asks for raw counts.
      await page.click('.nav[data-page="curve"]');
      await page.evaluate(() => {
        document.getElementById('advanced').open = true;
      });
      await page.fill('#snap', '5');
      await idle(page);
      await page.click('#applyBtn');
      await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Настройки применены'));
      await page.click('.nav[data-page="cal"]');
      await pass(host, opened, STROKES[0]);
      await page.evaluate(() => document.getElementById('snack').setAttribute('hidden', ''));
      await shoot(page, `cal-source-${theme}-${width}`);

      await opened.context.close();
      await host.stop();
    }
  }
} finally {
  await browser.close();
}
