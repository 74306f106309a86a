// Screenshots of the profiles page (two saved profiles, then one compared
// with the draft), the save dialog and
// the devices page (the demonstration configuration) in both themes at 1320,
// 790 and 700 px (the narrow layout), for a person to look at (not a test):
// node tests/e2e/library-screenshots.mjs [out-dir]
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  BUILD,
  NO_HOST,
  RealHost,
  hasHost,
  idle,
  launchBrowser,
  openThemed,
  ready,
  screenshot,
  screenshotFolder,
} from './harness.mjs';

if (!hasHost) {
  console.error(`needs the real host: ${NO_HOST}`);
  process.exit(1);
}
const out = screenshotFolder();
const scratch = mkdtempSync(join(tmpdir(), 'kelvane-shots-'));
const image = join(scratch, 'demo.image');
spawnSync(join(BUILD, 'bin', 'kelvane-demo-image'), [image], { stdio: 'inherit' });

const browser = await launchBrowser();
const host = await RealHost.start({ sim: ['--image', image] });

const shot = (page, name) => screenshot(page, out, name);

async function save(page, name) {
  await page.click('#librarySave');
  await page.fill('#profileName', name);
  await page.press('#profileName', 'Enter');
  await page.waitForSelector('#modal', { state: 'hidden' });
}

try {
  let first = true;
  for (const theme of ['light', 'dark']) {
    for (const width of [1320, 790, 700]) {
      const { page, context } = await openThemed(browser, host, { theme, width });
      if (first) {
        await page.click('.nav[data-page="library"]');
        await save(page, 'Рабочая');
        await page.click('.nav[data-page="curve"]');
        await page.fill('#sense', '1.35');
        await page.selectOption('#modeSelect', '2');
        await idle(page);
        await page.click('.nav[data-page="library"]');
        await save(page, 'Игровая · быстрая');
        first = false;
        await page.reload();
        await ready(page);
      }
      // A changed draft, so that the applied curve shows beside it.
      await page.fill('#sense', '1,1');
      await idle(page);
      await page.click('.nav[data-page="library"]');
      await page.waitForFunction(() => document.getElementById('savedList').getAttribute('aria-busy') === 'false');
      await shot(page, `library-${theme}-${width}`);
      await page.click('#savedList .saved-row:has(strong:text-is("Игровая · быстрая")) [data-act="compare"]');
      await page.waitForFunction(() => {
        const card = document.getElementById('compareCard');
        return !card.hidden && card.getAttribute('aria-busy') === 'false';
      });
      await shot(page, `library-compare-${theme}-${width}`);
      await page.click('#compareClose');
      await page.click('#librarySave');
      await page.fill('#profileName', '   ');
      await page.press('#profileName', 'Enter');
      await page.waitForFunction(() => document.querySelector('#modal .dialog-error')?.textContent);
      await shot(page, `save-dialog-${theme}-${width}`);
      await page.keyboard.press('Escape');
      await page.click('.nav[data-page="devices"]');
      await page.selectOption('#deviceSelect', '0');
      await page.check('#devTime');
      await page.fill('#inputPolling', '0');
      await shot(page, `devices-${theme}-${width}`);
      await context.close();
    }
  }
} finally {
  await host.stop();
  await browser.close();
  rmSync(scratch, { recursive: true, force: true });
}
