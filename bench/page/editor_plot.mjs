// Time from a field's input event to the redrawn response plot, in Chromium
// against the real host (not a test). Includes the editor's 24 ms pause.
//   KELVANE_BUILD_DIR=build-release node bench/page/editor_plot.mjs [rounds]
// The host comes from $KELVANE_BUILD_DIR/bin (default build/).
import { HEADLESS, NO_HOST, RealHost, hasHost, idle, launchBrowser, openPage, ready } from '../../tests/e2e/harness.mjs';

if (!hasHost) {
  console.error(`editor_plot: ${NO_HOST}`);
  process.exit(1);
}
const rounds = Number(process.argv[2] ?? 60);
const browser = await launchBrowser();
const host = await RealHost.start();
try {
  const { page, context } = await openPage(browser, host);
  await ready(page);
  await page.locator('#advanced summary').click();
  await page.selectOption('#modeSelect', '0');
  await idle(page);
  const times = await page.evaluate(async (count) => {
    // The plot stops being busy in the same task that draws the newest reply;
    // the observer runs right after that task.
    let done = null;
    const plot = document.getElementById('plot');
    const observer = new MutationObserver(() => {
      if (plot.getAttribute('aria-busy') === 'false') done?.();
    });
    observer.observe(plot, { attributes: true, attributeFilter: ['aria-busy'] });
    const fields = ['sense', 'ratio', 'axis-acceleration'];
    const out = [];
    for (let i = 0; i < count; i += 1) {
      const key = fields[i % fields.length];
      const input = key.startsWith('axis-')
        ? document.querySelector(`#modeFields [data-key="${key.slice(5)}"]`)
        : document.getElementById(key);
      const value = key === 'axis-acceleration' ? 0.004 + (i % 7) * 0.001 : 1 + (i % 9) * 0.05;
      const drawn = new Promise((resolve) => {
        done = resolve;
      });
      const start = performance.now();
      input.value = String(value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      await drawn;
      out.push(performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    observer.disconnect();
    return out;
  }, rounds);
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`host: ${HEADLESS}`);
  console.log(
    `input → redrawn plot over ${times.length} edits: median ${at(0.5).toFixed(1)} ms, ` +
      `p90 ${at(0.9).toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (target ≤ 60 ms median)`,
  );
  await context.close();
} finally {
  await host.stop();
  await browser.close();
}
