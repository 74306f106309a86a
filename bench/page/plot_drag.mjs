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
    window.__plotLabels = [];
    window.__plotCosts = [];
    const proto = CanvasRenderingContext2D.prototype;
    const clear = proto.clearRect;
    const fillText = proto.fillText;
    proto.clearRect = function (...args) {
      if (this.canvas.id === 'plot') {
        const start = performance.now();
        window.__plotDraws.push(start);
        window.__plotLabels = [];
        // The drawing is synchronous: a microtask runs once it is done.
        queueMicrotask(() => window.__plotCosts.push(performance.now() - start));
      }
      return clear.apply(this, args);
    };
    // The value labels (right-aligned) give the drag its vertical scale.
    proto.fillText = function (value, x, y, ...rest) {
      if (this.canvas.id === 'plot' && this.textAlign === 'right') window.__plotLabels.push({ value, y });
      return fillText.call(this, value, x, y, ...rest);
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
  const ys = await page.evaluate(() => window.__plotLabels);
  const value = (t) => Number(t.value.replace(',', '.'));
  const toY = (v) => {
    const [a, b] = [ys[0], ys.at(-1)];
    return box.y + a.y + ((v - value(a)) / (value(b) - value(a))) * (b.y - a.y);
  };
  const x = box.x + 38 + (10 / 50) * (box.width - 50);
  await page.mouse.move(x, toY(10));
  await page.mouse.down();
  const before = await page.evaluate(() => window.__plotDraws.length);
  const started = Date.now();
  let moves = 0;
  // Moves are sent at a steady 60 per second without waiting for each to be
  // acknowledged, so the round trip to the browser does not set the pace.
  const sent = [];
  while (Date.now() - started < seconds * 1000) {
    const phase = (moves % 60) / 60;
    sent.push(page.mouse.move(x + 20 * Math.sin(2 * Math.PI * phase), toY(10 + 8 * Math.sin(2 * Math.PI * phase))));
    moves += 1;
    await new Promise((resolve) => setTimeout(resolve, 16));
  }
  await Promise.all(sent);
  const { draws, costs } = await page.evaluate(
    (from) => ({ draws: window.__plotDraws.slice(from), costs: window.__plotCosts.slice(from) }),
    before,
  );
  costs.sort((a, b) => a - b);
  await page.mouse.up();
  const span = (draws.at(-1) - draws[0]) / 1000;
  const gaps = draws.slice(1).map((t, i) => t - draws[i]).sort((a, b) => a - b);
  console.log(
    `drag: ${moves} pointer moves in ${seconds} s, ${draws.length} redraws, ` +
      `${(draws.length / span).toFixed(1)} redraws/s, longest gap ${gaps.at(-1)?.toFixed(1)} ms, ` +
      `p90 gap ${gaps[Math.floor(gaps.length * 0.9)]?.toFixed(1)} ms (target ≥ 30 redraws/s)`,
  );
  console.log(
    `one redraw of the plot during the drag: median ${costs[Math.floor(costs.length / 2)]?.toFixed(2)} ms, ` +
      `p90 ${costs[Math.floor(costs.length * 0.9)]?.toFixed(2)} ms`,
  );
  await context.close();
} finally {
  await host.stop();
  await browser.close();
}
