// The response plot as an editing surface, in a real browser against the real
// native side with the stand-in driver: the applied curve behind a changed
// draft, table points moved on the plot, the input range and a pinned readout.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  NO_HOST,
  ORIGIN,
  cleanInBothThemes,
  driverImage,
  hasHost,
  idle,
  posts,
  ready,
  browserSessions,
  text,
} from './harness.mjs';

const skip = !hasHost && NO_HOST;

// The page records the plot's labels from its first frame on.
const { session } = browserSessions({ init: recordLabels });

const curveCalls = (posted) => posted.map((p) => JSON.parse(p)).filter((call) => call.op === 'response_curve');
const valueText = (page) => page.getAttribute('#plot', 'aria-valuetext');
const ratioText = (v) =>
  `${new Intl.NumberFormat('ru-RU', { minimumFractionDigits: 2, maximumFractionDigits: 4 }).format(v)}×`;
const NATIVE_ORDER = 'Координаты LUT должны быть неотрицательными, а скорость X — строго возрастать.';

// The data of the reply to call `id`, as the host sent it to the page.
function replyData(replies, id) {
  const script = replies.find((line) => line.includes(`"id":${id},`));
  assert.ok(script, `the reply to call ${id} arrived`);
  return JSON.parse(script.slice(script.indexOf('(') + 1, script.lastIndexOf(')'))).data;
}

// Sets a field's value and fires its input event, as typing does.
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

// Applies the draft and waits for its reply and the curves it asks for. The
// snack may still show the text of an earlier apply, so the reply itself is
// waited for.
async function apply({ page, posted, replied }) {
  await idle(page);
  const isApply = (call) => call.op === 'apply';
  const count = posted.map((p) => JSON.parse(p)).filter(isApply).length;
  await page.click('#applyBtn');
  await posts(posted, isApply, count + 1);
  await replied(posted.map((p) => JSON.parse(p)).filter(isApply).at(-1).id);
  assert.equal(await text(page, '#snack'), 'Настройки применены и прочитаны из драйвера');
  await idle(page);
}

// Keeps the axis labels of the plot's latest drawing (every drawing starts
// by clearing the canvas): the value labels are right-aligned, the input
// labels centred.
function recordLabels() {
  const proto = CanvasRenderingContext2D.prototype;
  const clearRect = proto.clearRect;
  const fillText = proto.fillText;
  let drawing = [];
  proto.clearRect = function (...args) {
    if (this.canvas.id === 'plot') {
      drawing = [];
      window.plotLabels = drawing;
    }
    return clearRect.apply(this, args);
  };
  proto.fillText = function (value, x, y, ...rest) {
    if (this.canvas.id === 'plot' && (this.textAlign === 'right' || this.textBaseline === 'top')) {
      drawing.push({ axis: this.textAlign === 'right' ? 'y' : 'x', value, x, y });
    }
    return fillText.call(this, value, x, y, ...rest);
  };
}

// The plot's mapping from values to screen pixels, read from its axis labels
// as a person reads the grid: two labels per axis fix each scale.
async function plotScale(page) {
  const ticks = await page.evaluate(() => {
    const box = document.getElementById('plot').getBoundingClientRect();
    return window.plotLabels.map(({ axis, value, x, y }) => ({
      axis,
      value: Number(value.replace('×', '').replace(/\s/g, '').replace(',', '.')),
      x: box.left + x,
      y: box.top + y,
    }));
  });
  const fit = (axis, along) => {
    const marks = ticks.filter((tick) => tick.axis === axis);
    const [a, b] = [marks[0], marks.at(-1)];
    return (v) => a[along] + ((v - a.value) / (b.value - a.value)) * (b[along] - a[along]);
  };
  const labels = (axis) => ticks.filter((tick) => tick.axis === axis).map((tick) => tick.value);
  return { x: fit('x', 'x'), y: fit('y', 'y'), labels };
}

// Presses on the table point at (input, output), moves it in steps to
// (toInput, toOutput) and lets go, in the output metric.
async function drag(page, [input, output], [toInput, toOutput]) {
  const at = await plotScale(page);
  const steps = 8;
  await page.mouse.move(at.x(input), at.y(output));
  await page.mouse.down();
  for (let i = 1; i <= steps; i += 1) {
    const f = i / steps;
    await page.mouse.move(at.x(input + (toInput - input) * f), at.y(output + (toOutput - output) * f));
  }
  await page.mouse.up();
  await idle(page);
}

// The lookup points of profile 0's X axis as the stand-in driver holds them.
function driverPoints(host) {
  const bytes = driverImage(host);
  const axis = 40 + 544; // header, profile 0, its x record
  const size = bytes.readInt32LE(axis + 124);
  const points = [];
  for (let i = 0; i < size; i += 2) {
    points.push([bytes.readFloatLE(axis + 128 + 4 * i), bytes.readFloatLE(axis + 128 + 4 * i + 4)]);
  }
  return { mode: bytes.readInt32LE(axis), points };
}

async function tableMode(page) {
  await page.locator('#advanced summary').click();
  await page.selectOption('#modeSelect', '5');
  await page.click('#chartSpeed');
  await idle(page);
}

test('the applied curve: drawn behind a changed draft from the baseline\'s own samples, gone once applied', { skip }, async (t) => {
  const opened = await session(t);
  const { page, posted, replies } = opened;
  assert.equal(await page.isHidden('#ghostLegend'), true, 'nothing to compare before an edit');

  // A curved baseline, so the applied curve differs from the draft's along its length.
  await page.locator('#advanced summary').click();
  await page.selectOption('#modeSelect', 'linear');
  await type(page, '#modeFields [data-key="acceleration"]', '0.05');
  await apply(opened);
  assert.equal(await page.isHidden('#ghostLegend'), true, 'the draft is what the driver holds');
  const applied = curveCalls(posted).filter((call) => call.args.edit.x.acceleration === 0.05 && call.args.edit.sensitivity === 1);
  const ghostCall = applied.at(-1);
  const ghost = replyData(replies, ghostCall.id);
  assert.equal(ghost.length, 161);

  const before = curveCalls(posted).length;
  await page.evaluate(() => {
    const sense = document.getElementById('sense');
    for (const value of ['1.5', '1.6', '2']) {
      sense.value = value;
      sense.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
  await idle(page);
  assert.deepEqual(
    curveCalls(posted).slice(before).map((call) => call.args.edit.sensitivity),
    [2],
    'no request for the applied curve per keystroke',
  );
  assert.equal(await page.isVisible('#ghostLegend'), true);
  assert.equal(await text(page, '#ghostName'), 'Применено');

  // Its value at the selected point is the baseline's sample there, at both ends and between.
  await page.focus('#plot');
  for (const [key, index] of [
    ['Home', 0],
    ['ArrowRight', 1],
    ['End', 160],
    ['PageDown', 144],
  ]) {
    await page.keyboard.press(key);
    assert.equal(await text(page, '#ghostValue'), ratioText(ghost[index].x.ratio), key);
  }
  assert.notEqual(ratioText(ghost[144].x.ratio), await text(page, '#readPoint'), 'the draft differs there');
  await cleanInBothThemes(page, 'the applied curve shown');

  await apply(opened);
  assert.equal(await page.isHidden('#ghostLegend'), true);
  assert.equal(await text(page, '#ghostValue'), '');
});

test('table points: dragged on the plot, judged as typed ones, written to the driver', { skip }, async (t) => {
  const opened = await session(t);
  const { page, posted, host } = opened;
  await tableMode(page);
  assert.equal(await page.isVisible('#tableHint'), true);

  await drag(page, [10, 10], [12, 14]);
  const expected = [
    [1, 1],
    [12, 14],
    [40, 60],
  ];
  assert.deepEqual(curveCalls(posted).at(-1).args.edit.x.points, expected);
  assert.equal(await page.inputValue('#lutPoints'), '1 1\n12 14\n40 60');
  assert.match(await valueText(page), /^Точка 2 из 3: вход 12, выход 14\./);

  // Past its neighbour: the native side's rejection shows, the points stay
  // in reach, and dragging back mends it.
  await drag(page, [12, 14], [45, 14]);
  assert.equal(await text(page, '#editError'), NATIVE_ORDER);
  assert.equal(await page.isDisabled('#applyBtn'), true);
  assert.equal(await page.inputValue('#lutPoints'), '1 1\n45 14\n40 60');
  await drag(page, [45, 14], [12, 14]);
  assert.equal(await page.isHidden('#editError'), true);
  assert.deepEqual(curveCalls(posted).at(-1).args.edit.x.points, expected);

  await apply(opened);
  assert.deepEqual(driverPoints(host), { mode: 5, points: expected });
});

test('table handles sit on the curve: multipliers without gain, the sensitivity applied', { skip }, async (t) => {
  const { page, posted } = await session(t);
  await page.locator('#advanced summary').click();
  await page.selectOption('#modeSelect', '5');
  await idle(page);
  for (const { what, setup, metric, from, to } of [
    // Without gain a point's value is the multiplier: the ratio metric shows it as it is.
    {
      what: 'without gain, ratio metric',
      setup: () => page.click('#gain'),
      metric: '#chartSens',
      from: [10, 10],
      to: [12, 14],
    },
    // With gain it is the output speed, which the sensitivity then scales.
    {
      what: 'gain, sensitivity 2, output metric',
      setup: async () => {
        await page.click('#gain');
        await type(page, '#sense', '2');
      },
      metric: '#chartSpeed',
      from: [10, 20],
      to: [12, 28],
    },
  ]) {
    await page.fill('#lutPoints', '1 1\n10 10\n40 60');
    await setup();
    await page.click(metric);
    await idle(page);
    await drag(page, from, to);
    assert.deepEqual(curveCalls(posted).at(-1).args.edit.x.points, [[1, 1], [12, 14], [40, 60]], what);
  }
});

test('table points by keyboard and double click: choose, move, remove (never below two), add', { skip }, async (t) => {
  const { page, posted } = await session(t);
  await tableMode(page);
  await page.focus('#plot');
  const points = async () => (await idle(page), curveCalls(posted).at(-1).args.edit.x.points);

  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  assert.match(await valueText(page), /^Точка 2 из 3: вход 10, выход 10\./);
  assert.equal(await text(page, '#tableHint'), 'Точка 2 из 3: вход 10, выход 10');
  for (const [keys, point] of [
    [['ArrowUp', 'ArrowUp'], [10, 10.2]],
    [['Shift+ArrowRight', 'Shift+ArrowRight'], [12, 10.2]],
    [['Shift+ArrowUp', 'Shift+ArrowUp', 'Shift+ArrowUp', 'Shift+ArrowUp', 'ArrowDown', 'ArrowDown'], [12, 14]],
  ]) {
    for (const key of keys) await page.keyboard.press(key);
    assert.deepEqual((await points())[1], point, keys.join(' '));
  }
  assert.equal(await page.inputValue('#lutPoints'), '1 1\n12 14\n40 60');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'plot', 'the focus stays on the plot');

  // Shift+Enter goes back round; moving the first point past the second is refused natively.
  await page.keyboard.press('Shift+Enter');
  assert.match(await valueText(page), /^Точка 1 из 3/);
  for (let i = 0; i < 12; i += 1) await page.keyboard.press('Shift+ArrowRight');
  await idle(page);
  assert.equal(await text(page, '#editError'), NATIVE_ORDER);
  for (let i = 0; i < 12; i += 1) await page.keyboard.press('Shift+ArrowLeft');
  await idle(page);
  assert.equal(await page.isHidden('#editError'), true);

  await page.keyboard.press('Delete');
  assert.deepEqual(await points(), [
    [12, 14],
    [40, 60],
  ]);
  await page.keyboard.press('Delete');
  assert.deepEqual(await points(), [[12, 14], [40, 60]], 'two points stay');
  assert.equal(await page.inputValue('#lutPoints'), '12 14\n40 60');
  // Insert adds one after the chosen point: halfway to the next, or past the end.
  await page.keyboard.press('Insert');
  assert.deepEqual(await points(), [[12, 14], [26, 37], [40, 60]]);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Insert');
  assert.deepEqual((await points()).at(-1), [45, 60], 'a tenth of the range past the last point');
  assert.match(await valueText(page), /^Точка 4 из 4/);
  await page.keyboard.press('Delete');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Delete');
  assert.deepEqual(await points(), [[12, 14], [40, 60]]);

  // Escape lets go of the chosen point; arrows then walk the curve again.
  await page.keyboard.press('Escape');
  assert.doesNotMatch(await valueText(page), /^Точка/);
  const before = curveCalls(posted).length;
  await page.keyboard.press('ArrowLeft');
  await idle(page);
  assert.equal(curveCalls(posted).length, before, 'no edit from walking the curve');

  // A double click on empty space puts a point there, in input order.
  const at = await plotScale(page);
  await page.mouse.dblclick(at.x(30), at.y(10));
  const added = await points();
  assert.equal(added.length, 3);
  assert.deepEqual(added[0], [12, 14]);
  assert.deepEqual(added[2], [40, 60]);
  assert.ok(Math.abs(added[1][0] - 30) <= 0.3 && Math.abs(added[1][1] - 10) <= 1, `added ${added[1]}`);
  await cleanInBothThemes(page, 'a table on the plot');
});

test('zoom: the chosen input range is asked for, labelled, fitted by «Авто» and remembered', { skip }, async (t) => {
  const { page, posted, context } = await session(t);
  assert.equal(await page.inputValue('#plotZoom'), '50');
  assert.deepEqual((await plotScale(page)).labels('x'), [0, 10, 20, 30, 40, 50]);

  await type(page, '#sense', '1.5'); // a changed draft: the applied curve follows the range
  await page.selectOption('#plotZoom', '200');
  await idle(page);
  const calls = curveCalls(posted);
  assert.equal(calls.filter((call) => call.args.edit.sensitivity === 1.5).at(-1).args.range, 200);
  assert.ok(
    calls.some((call) => call.args.range === 200 && call.args.edit.sensitivity === 1),
    'the applied curve at the new range',
  );
  assert.deepEqual((await plotScale(page)).labels('x'), [0, 40, 80, 120, 160, 200]);
  assert.equal(await page.getAttribute('#plot', 'aria-valuemax'), '200');
  await page.focus('#plot');
  await page.keyboard.press('End');
  assert.match(await valueText(page), /^Вход 200, выход 300 отсч\.\/мс/);
  assert.equal(await page.isVisible('#ghostLegend'), true);

  // «Авто» fits the table's last point, and follows it.
  await tableMode(page);
  await page.selectOption('#plotZoom', 'auto');
  await idle(page);
  assert.equal(curveCalls(posted).at(-1).args.range, 50, 'last point 40');
  await page.fill('#lutPoints', '1 1\n10 10\n90 100');
  await idle(page);
  assert.equal(curveCalls(posted).at(-1).args.range, 200, 'last point 90');
  assert.deepEqual((await plotScale(page)).labels('x'), [0, 40, 80, 120, 160, 200]);

  // Remembered across a reload, like the theme.
  await page.selectOption('#plotZoom', '25');
  await idle(page);
  const count = posted.length;
  await page.goto(`${ORIGIN}/`);
  await ready(page);
  assert.equal(await page.inputValue('#plotZoom'), '25');
  const fresh = posted.slice(count).map((p) => JSON.parse(p)).filter((call) => call.op === 'response_curve');
  assert.ok(fresh.length > 0 && fresh.every((call) => call.args.range === 25));
  assert.deepEqual((await plotScale(page)).labels('x'), [0, 5, 10, 15, 20, 25]);
  void context;
});

test('a pinned readout stays while the pointer moves, until the next click or Escape', { skip }, async (t) => {
  const { page } = await session(t);
  await page.click('#chartSpeed');
  const at = await plotScale(page);
  const y = at.y(20);
  await page.mouse.move(at.x(10), y);
  const atTen = await text(page, '#readPoint');
  assert.equal(atTen, '10');
  await page.mouse.click(at.x(20), y);
  assert.equal(await page.isVisible('#pinMark'), true);
  const pinned = [await text(page, '#readPoint'), await valueText(page)];
  assert.equal(pinned[0], '20');
  for (const input of [5, 35, 48]) {
    await page.mouse.move(at.x(input), y);
    assert.deepEqual([await text(page, '#readPoint'), await valueText(page)], pinned, `pointer at ${input}`);
  }
  await cleanInBothThemes(page, 'a pinned readout');

  await page.focus('#plot');
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#pinMark'), true);
  await page.mouse.move(at.x(30), y);
  assert.equal(await text(page, '#readPoint'), '30');

  // A second click lets the readout follow again.
  await page.mouse.click(at.x(40), y);
  await page.mouse.move(at.x(10), y);
  assert.equal(await text(page, '#readPoint'), '40');
  await page.mouse.click(at.x(10), y);
  assert.equal(await page.isHidden('#pinMark'), true);
  await page.mouse.move(at.x(15), y);
  assert.equal(await text(page, '#readPoint'), '15');
});
