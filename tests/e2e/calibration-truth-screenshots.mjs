// Screenshots of what the calibration tells the user beyond its series: a
// stroke being recorded with its running angle, a refusal for another
// driver profile, the carried rotation in the editor, the devices page
// naming the mouse that moved, and a value box's focus ring; both themes
// (not a test):
//   node tests/e2e/calibration-truth-screenshots.mjs [out-dir]
import { spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { BUILD, NO_HOST, ORIGIN, RealHost, hasHost, idle, launchBrowser, openPage, ready, waitFor } from './harness.mjs';

if (!hasHost) {
  console.error(NO_HOST);
  process.exit(1);
}

const out = process.argv[2] || join(BUILD, 'screenshots');
mkdirSync(out, { recursive: true });
const image = join(out, 'demo.image');
spawnSync(join(BUILD, 'bin', 'kelvane-demo-image'), [image], { stdio: 'inherit' });
const DEMO = 'Virtual core XTEST pointer';

const count = (posted, op) => posted.filter((p) => JSON.parse(p).op === op).length;
// A state the script waits for; a page that never gets there ends the script
// with the reason rather than leaving it waiting.
const until = (check) => waitFor(check, 'the calibration page to answer', 30000);
const move = (host, x, y, id) =>
  host.send({ raw: { handle: 7, id, x, y, extra: 0, absolute: false, foreground: true } });

async function shoot(page, name) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const file = join(out, `${name}.png`);
  await page.screenshot({ path: file });
  console.log(file);
}

const browser = await launchBrowser();
try {
  for (const theme of ['light', 'dark']) {
    const host = await RealHost.start({ sim: ['--image', image] });
    const opened = await openPage(browser, host, { load: false });
    const { page, posted } = opened;
    await page.addInitScript((value) => localStorage.setItem('theme', value), theme);
    await page.goto(`${ORIGIN}/`);
    await ready(page);
    await idle(page);

    // A value box with the keyboard focus.
    await page.focus('#sense');
    await page.evaluate(() => document.getElementById('sense').focus({ focusVisible: true }));
    await page.keyboard.press('End');
    await shoot(page, `truth-focus-ring-${theme}`);

    // A stroke of a mouse on the default settings while it is held.
    await page.click('.nav[data-page="cal"]');
    await page.hover('#record');
    await page.mouse.down();
    await until(() => count(posted, 'cal_start') > 0);
    for (let i = 0; i < 8; i += 1) move(host, 40, 3 + (i % 3), 'Stand-in mouse');
    await page.waitForFunction(() => document.getElementById('passAngle').textContent.startsWith('Угол сейчас'));
    await shoot(page, `truth-recording-${theme}`);
    await page.mouse.up();
    await until(() => count(posted, 'cal_source') > 0);
    await page.waitForFunction(() => document.getElementById('passAngle').textContent.startsWith('Угол прохода'));
    await shoot(page, `truth-recorded-${theme}`);
    // The demonstration mouse uses the other driver profile: refused.
    await page.hover('#record');
    await page.mouse.down();
    await until(() => count(posted, 'cal_start') > 1);
    move(host, 300, 10, DEMO);
    await page.mouse.up();
    await page.waitForFunction(() => !document.getElementById('calRefusal').hidden);
    await shoot(page, `truth-refusal-${theme}`);

    // The devices page names the mouse that moved.
    await page.click('.nav[data-page="devices"]');
    await page.waitForFunction(() => !document.getElementById('deviceMoving').hidden);
    await shoot(page, `truth-devices-moving-${theme}`);
    await page.click('#deviceMovingPick');
    await page.waitForFunction(() => document.getElementById('deviceMovingPick').hidden);
    await shoot(page, `truth-devices-chosen-${theme}`);

    // Switched to its profile, a whole series, carried into the editor.
    await page.click('.nav[data-page="cal"]');
    await page.click('#refusalSwitch');
    await page.waitForFunction(() => document.activeElement?.id === 'record');
    for (const [x, y] of [[300, 30], [-1000, 35], [1000, -35], [-1000, 13], [1000, -56]]) {
      const ends = count(posted, 'cal_end');
      await page.hover('#record');
      await page.mouse.down();
      await until(() => count(posted, 'cal_start') > ends + 1);
      move(host, x, y, DEMO);
      await page.mouse.up();
      await until(() => count(posted, 'cal_source') > ends);
    }
    await page.waitForFunction(() => !document.getElementById('useAngle').disabled);
    await shoot(page, `truth-series-done-${theme}`);
    await page.click('#useAngle');
    await page.waitForFunction(() => document.activeElement?.id === 'rotation');
    await shoot(page, `truth-carried-${theme}`);

    await opened.context.close();
    await host.stop();
  }
} finally {
  await browser.close();
}
