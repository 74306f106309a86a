// The plot as an editing surface, in Chromium against the real host (not a
// test):
//  1. time from a field's input event to the redrawn plot while the applied
//     curve is drawn behind the draft (includes the editor's 24 ms pause);
//  2. redraws per second of the plot while a table point is dragged with the
//     pointer at about 60 moves per second.
//   KELVANE_BUILD_DIR=build-release node bench/page/plot_drag.mjs [rounds] [seconds]
import { HEADLESS, NO_HOST, RealHost, hasHost, idle, launchBrowser, openPage, ready } from '../../tests/e2e/harness.mjs';

if (!hasHost) {
  console.error(`plot_drag: ${NO_HOST}`);
  process.exit(1);
}
const rounds = Number(process.argv[2] ?? 60);
const seconds = Number(process.argv[3] ?? 4);
const browser = await launchBrowser();
const host = await RealHost.start();
try {
  const { page, context } = await openPage(browser, host, { load: false });
  // Counts the plot's redraws: each one starts by clearing its canvas.
  await page.addInitScript(() => {
    window.__plotDraws = [];
    const clear = CanvasRenderingContext2D.prototype.clearRect;
    CanvasRenderingContext2D.prototype.clearRect = function (...args) {
      if (this.canvas.id === 'plot') window.__plotDraws.push(performance.now());
      return clear.apply(this, args);
    };
  });
  await page.goto('http://kelvane.localhost/');
  await ready(page);
  await page.locator('#advanced summary').click();
  await page.selectOption('#modeSelect', '0');
  await idle(page);
  if (!(await page.isVisible('#ghostLegend'))) throw new Error('the applied curve is not shown');

  const times = await page.evaluate(async (count) => {
    let done = null;
    const plot = document.getElementById('plot');
    const observer = new MutationObserver(() => {
      if (plot.getAttribute('aria-busy') === 'false') done?.();
    });
    observer.observe(plot, { attributes: true, attributeFilter: ['aria-busy'] });
    const out = [];
    const sense = document.getElementById('sense');
    for (let i = 0; i < count; i += 1) {
      const drawn = new Promise((resolve) => {
        done = resolve;
      });
      const start = performance.now();
      sense.value = String(1 + (i % 9) * 0.05);
      sense.dispatchEvent(new Event('input', { bubbles: true }));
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
    `input → redrawn plot with the applied curve, ${times.length} edits: median ${at(0.5).toFixed(1)} ms, ` +
      `p90 ${at(0.9).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (target ≤ 60 ms median)`,
  );

  // Drag the middle table point up and down in the output metric.
  await page.selectOption('#modeSelect', '5');
  await page.click('#chartSpeed');
  await idle(page);
  const box = await page.locator('#plot').boundingBox();
  const ticks = await page.$$eval('#plotTicks .tick:not([hidden])', (spans) =>
    spans.map((s) => ({ axis: s.dataset.axis, text: s.textContent, box: s.getBoundingClientRect().toJSON() })),
  );
  const ys = ticks.filter((t) => t.axis === 'y');
  const value = (t) => Number(t.text.replace(',', '.'));
  const toY = (v) => {
    const [a, b] = [ys[0], ys.at(-1)];
    const ay = a.box.top + a.box.height / 2;
    const by = b.box.top + b.box.height / 2;
    return ay + ((v - value(a)) / (value(b) - value(a))) * (by - ay);
  };
  const x = box.x + 38 + (10 / 50) * (box.width - 50);
  await page.mouse.move(x, toY(10));
  await page.mouse.down();
  const before = await page.evaluate(() => window.__plotDraws.length);
  const started = Date.now();
  let moves = 0;
  while (Date.now() - started < seconds * 1000) {
    const phase = (moves % 60) / 60;
    await page.mouse.move(x + 20 * Math.sin(2 * Math.PI * phase), toY(10 + 8 * Math.sin(2 * Math.PI * phase)));
    moves += 1;
    await new Promise((resolve) => setTimeout(resolve, 16));
  }
  const draws = await page.evaluate((from) => window.__plotDraws.slice(from), before);
  await page.mouse.up();
  const span = (draws.at(-1) - draws[0]) / 1000;
  const gaps = draws.slice(1).map((t, i) => t - draws[i]).sort((a, b) => a - b);
  console.log(
    `drag: ${moves} pointer moves in ${seconds} s, ${draws.length} redraws, ` +
      `${(draws.length / span).toFixed(1)} redraws/s, longest gap ${gaps.at(-1)?.toFixed(1)} ms, ` +
      `p90 gap ${gaps[Math.floor(gaps.length * 0.9)]?.toFixed(1)} ms (target ≥ 30 redraws/s)`,
  );
  await context.close();
} finally {
  await host.stop();
  await browser.close();
}
