// The page with a very large driver configuration (not a test): 2,000
// profiles and 2,000 devices served by the real glissor-sim, in Chromium
// against the real kelvane-headless.
//   - init: from the posted `init` to the first frame drawn after the editor
//     has adopted the state document, with the reply's arrival in the page
//     (the host's work, the relay and the parse of the reply script) and the
//     page's own handling shown apart;
//   - the longest frame while switching pages (editor → devices → profiles →
//     editor) and choosing another device and driver profile, from the
//     browser's long-animation-frame entries and requestAnimationFrame gaps;
//   - each switch: click to the next drawn frame.
//   KELVANE_BUILD_DIR=build node bench/page/large_state.mjs [rounds] [count]
// Target: no frame longer than 100 ms after the first render.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BUILD, HEADLESS, NO_HOST, ORIGIN, RealHost, hasHost, launchBrowser, openPage, ready } from '../../tests/e2e/harness.mjs';

if (!hasHost) {
  console.error(`large_state: ${NO_HOST}`);
  process.exit(1);
}
const rounds = Number(process.argv[2] ?? 5);
const count = Number(process.argv[3] ?? 2000);
const TARGET_MS = 100;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)}`;
const load = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const folder = mkdtempSync(join(tmpdir(), 'kelvane-large-'));
const image = join(folder, 'large.bin');
const made = spawnSync(join(BUILD, 'bin', 'kelvane-demo-image'), ['--profiles', String(count), '--devices', String(count), image], {
  encoding: 'utf8',
});
if (made.status !== 0) {
  console.error(`large_state: kelvane-demo-image failed: ${made.stderr}`);
  process.exit(1);
}

// Installed before the page's own script: frame timings and the moment the
// init reply reaches the page.
function watchFrames() {
  const seen = { frames: [], longest: 0, replyAt: 0, handledAt: 0 };
  window.__large = seen;
  // Long frames, and of each the time spent in scripts: on a loaded machine a
  // frame can be long with no script of the page in it.
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        const script = entry.scripts.reduce((sum, s) => sum + s.duration, 0);
        seen.frames.push({ start: entry.startTime, duration: entry.duration, script });
      }
    }).observe({ type: 'long-animation-frame', buffered: true });
  } catch {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) seen.frames.push({ start: entry.startTime, duration: entry.duration, script: entry.duration });
    }).observe({ type: 'longtask', buffered: true });
  }
  let last = 0;
  const tick = (now) => {
    if (last && seen.gaps) seen.longest = Math.max(seen.longest, now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  let reply = null;
  Object.defineProperty(window, 'kelvaneReply', {
    configurable: true,
    get: () => reply,
    set(fn) {
      reply = (envelope) => {
        if (envelope?.id === 1) seen.replyAt = performance.now();
        fn(envelope);
        if (envelope?.id === 1) queueMicrotask(() => queueMicrotask(() => (seen.handledAt = performance.now())));
      };
    },
  });
}

// Click to the next drawn frame, and the longest frame meanwhile.
async function step(page, action) {
  return page.evaluate(async (what) => {
    const seen = window.__large;
    const since = performance.now();
    seen.gaps = true;
    seen.longest = 0;
    const start = performance.now();
    if (what.nav) document.querySelector(`.nav[data-page="${what.nav}"]`).click();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const took = performance.now() - start;
    await new Promise((resolve) => setTimeout(resolve, 150));
    seen.gaps = false;
    const frames = seen.frames.filter((f) => f.start >= since);
    return {
      took,
      longest: Math.max(seen.longest, ...frames.map((f) => f.duration), 0),
      script: Math.max(...frames.map((f) => f.script), 0),
    };
  }, action);
}

// The longest frame between watch() and watched().
function watch(page) {
  return page.evaluate(() => {
    const seen = window.__large;
    seen.since = performance.now();
    seen.longest = 0;
    seen.gaps = true;
  });
}

function watched(page) {
  return page.evaluate(async () => {
    await new Promise((resolve) => setTimeout(resolve, 150));
    const seen = window.__large;
    seen.gaps = false;
    const frames = seen.frames.filter((f) => f.start >= seen.since);
    return {
      longest: Math.max(seen.longest, ...frames.map((f) => f.duration), 0),
      script: Math.max(...frames.map((f) => f.script), 0),
    };
  });
}

// Chooses a driver profile or device far down the list the way a user does:
// through the chooser's filter when the page offers one, else the select.
async function choose(page, which, name) {
  const combo = page.locator(`#${which}Filter`);
  if ((await combo.count()) && (await combo.isVisible())) {
    await combo.fill(name);
    await combo.press('Enter');
  } else {
    const value = await page.$eval(`#${which}Select`, (select, text) => [...select.options].find((o) => o.textContent === text)?.value, name);
    await page.selectOption(`#${which}Select`, value);
  }
}

const browser = await launchBrowser();
const results = { init: [], reply: [], handled: [], longest: [], script: [], switches: [] };
try {
  console.log(`host: ${HEADLESS}; ${count} profiles and ${count} devices; load average ${load()}`);
  for (let round = 0; round < rounds; round++) {
    const host = await RealHost.start({ sim: ['--image', image] });
    try {
      const { page, context } = await openPage(browser, host, { load: false });
      await page.addInitScript(watchFrames);
      await page.goto(`${ORIGIN}/`);
      await page.waitForFunction(() => document.getElementById('statusText').textContent !== 'Подключение…', null, {
        timeout: 120000,
      });
      const init = await page.evaluate(async () => {
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        const drawn = performance.now();
        // The script posts init while the document finishes parsing.
        const sent = performance.getEntriesByType('navigation')[0].domContentLoadedEventStart;
        const seen = window.__large;
        return { total: drawn - sent, reply: seen.replyAt - sent, handled: seen.handledAt - seen.replyAt };
      });
      await ready(page);
      results.init.push(init.total);
      results.reply.push(init.reply);
      results.handled.push(init.handled);

      let longest = 0;
      let script = 0;
      const note = (frame) => {
        longest = Math.max(longest, frame.longest);
        script = Math.max(script, frame.script);
      };
      const switches = [];
      for (const nav of ['devices', 'library', 'curve', 'devices', 'curve']) {
        const frame = await step(page, { nav });
        switches.push(frame.took);
        note(frame);
      }
      // A device and a driver profile far down the lists.
      const last = String(count - 1).padStart(4, '0');
      await step(page, { nav: 'devices' });
      await watch(page);
      await choose(page, 'device', `Мышь ${last}`);
      await page.waitForFunction((n) => document.getElementById('deviceScope').textContent.endsWith(n), last);
      note(await watched(page));
      await step(page, { nav: 'curve' });
      await watch(page);
      await choose(page, 'slot', `Профиль ${last}`);
      await ready(page);
      note(await watched(page));
      results.longest.push(longest);
      results.script.push(script);
      results.switches.push(median(switches));
      await context.close();
    } finally {
      await host.stop();
    }
  }
  console.log(
    `init → first drawn editor: median ${median(results.init).toFixed(0)} ms (${spread(results.init)}); ` +
      `of which init → reply in page ${median(results.reply).toFixed(0)} ms (${spread(results.reply)}), ` +
      `reply → adopted ${median(results.handled).toFixed(0)} ms (${spread(results.handled)})`,
  );
  console.log(
    `longest frame while switching pages and choosing: median ${median(results.longest).toFixed(0)} ms ` +
      `(${spread(results.longest)}), of it in scripts at most ${median(results.script).toFixed(0)} ms (${spread(results.script)}); page switch click → drawn median ${median(results.switches).toFixed(0)} ms ` +
      `(${spread(results.switches)}); target ≤ ${TARGET_MS} ms per frame`,
  );
  console.log(`${rounds} rounds; load average ${load()}`);
} finally {
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
