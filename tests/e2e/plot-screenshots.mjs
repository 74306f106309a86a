// Screenshots of the graph card as an editing surface, in both themes, for a
// person to look at (not a test): the applied curve behind a changed draft,
// a table with a chosen point, a rejected drag, the range at 200 and a
// pinned readout.
//   node tests/e2e/plot-screenshots.mjs [out-dir]
import { RealHost, idle, launchBrowser, openThemed, screenshot, screenshotFolder } from './harness.mjs';

const out = screenshotFolder();

function type(page, selector, value) {
  return page.evaluate(
    ([sel, v]) => {
      const input = document.querySelector(sel);
      input.value = v;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [selector, value],
  );
}

// Where an input speed and a plotted value are on screen, from the plot's size
// and its drawn value labels (kept by the init script below).
async function scale(page) {
  return page.evaluate(() => {
    const box = document.getElementById('plot').getBoundingClientRect();
    const marks = window.plotLabels;
    const [a, b] = [marks[0], marks.at(-1)];
    const value = (m) => Number(m.value.replace('×', '').replace(/\s/g, '').replace(',', '.'));
    return { box: box.toJSON(), a: { v: value(a), y: box.top + a.y }, b: { v: value(b), y: box.top + b.y } };
  }).then(({ box, a, b }) => ({
    x: (s) => box.left + 38 + (s / 50) * (box.width - 50),
    y: (v) => a.y + ((v - a.v) / (b.v - a.v)) * (b.y - a.y),
  }));
}

function recordLabels() {
  const proto = CanvasRenderingContext2D.prototype;
  const clearRect = proto.clearRect;
  const fillText = proto.fillText;
  proto.clearRect = function (...args) {
    if (this.canvas.id === 'plot') window.plotLabels = [];
    return clearRect.apply(this, args);
  };
  proto.fillText = function (value, x, y, ...rest) {
    if (this.canvas.id === 'plot' && this.textAlign === 'right') window.plotLabels.push({ value, x, y });
    return fillText.call(this, value, x, y, ...rest);
  };
}

const scenes = {
  // A linear curve applied, then the sensitivity raised: the dashed applied curve below.
  async applied(page) {
    await page.locator('#advanced summary').click();
    await page.selectOption('#modeSelect', 'linear');
    await type(page, '#modeFields [data-key="acceleration"]', '0.05');
    await idle(page);
    await page.click('#applyBtn');
    await page.waitForFunction(() => document.getElementById('snack').textContent.startsWith('Настройки применены'));
    await idle(page);
    await type(page, '#sense', '1.4');
    await idle(page);
  },
  async table(page) {
    await page.locator('#advanced summary').click();
    await page.selectOption('#modeSelect', '5');
    await page.click('#chartSpeed');
    await idle(page);
    await page.focus('#plot');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    for (let i = 0; i < 4; i += 1) await page.keyboard.press('Shift+ArrowUp');
    await idle(page);
  },
  async rejected(page) {
    await scenes.table(page);
    for (let i = 0; i < 35; i += 1) await page.keyboard.press('Shift+ArrowRight');
    await idle(page);
  },
  async zoom(page) {
    await page.selectOption('#plotZoom', '200');
    await type(page, '#sense', '1.2');
    await idle(page);
  },
  async pinned(page) {
    await page.click('#chartSpeed');
    await page.locator('#advanced summary').click();
    await page.selectOption('#modeSelect', 'linear');
    await idle(page);
    const at = await scale(page);
    await page.mouse.click(at.x(30), at.y(5));
    await page.mouse.move(at.x(8), at.y(5));
  },
};

const browser = await launchBrowser();
try {
  for (const theme of ['light', 'dark']) {
    for (const [name, scene] of Object.entries(scenes)) {
      // A fresh driver per scene: an apply in one must not change the next.
      const host = await RealHost.start();
      const { page, context } = await openThemed(browser, host, { theme, width: 1320, init: recordLabels });
      await scene(page);
      await screenshot(page, out, `plot-${name}-${theme}`);
      await context.close();
      await host.stop();
    }
  }
} finally {
  await browser.close();
}
