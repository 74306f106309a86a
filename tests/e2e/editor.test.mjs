// The curve editor and its response plot in a real browser, against the real
// native side with the stand-in driver.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import {
  NO_HOST,
  cleanInBothThemes,
  driverImage,
  hasHost,
  idle,
  posts,
  browserSessions,
  text,
} from './harness.mjs';

const skip = !hasHost && NO_HOST;

const { session } = browserSessions();


const isCurve = (call) => call.op === 'response_curve';
const curveCalls = (posted) => posted.map((p) => JSON.parse(p)).filter(isCurve);
// The edit the page last asked a curve for, once that request is answered.
async function lastEdit(page, posted) {
  await idle(page);
  return curveCalls(posted).at(-1).args.edit;
}
// Whether the plot shows a curve (the readout of its selected point).
const plotted = async (page) => (await page.getAttribute('#plot', 'aria-valuetext')) !== 'Нет данных';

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

// What the stand-in driver holds, read as another editor would.
function driverImageFields(host) {
  const bytes = driverImage(host);
  const profile = 40; // header, then profile 0
  return {
    outputDpi: bytes.readDoubleLE(profile + 4952),
    ratio: bytes.readDoubleLE(profile + 4960),
    xMode: bytes.readInt32LE(profile + 544),
    xExponent: bytes.readDoubleLE(profile + 544 + 56),
  };
}

test('editing: slider clamping, mode changes, LUT text, rejected fields and native faults', { skip }, async (t) => {
  const { page, posted } = await session(t);
  assert.equal(await page.inputValue('#modeSelect'), '6');

  await page.fill('#sense', '10');
  assert.equal((await lastEdit(page, posted)).sensitivity, 10);
  assert.equal(await page.inputValue('#senseRange'), '4');
  assert.equal(
    await page.evaluate(() => document.getElementById('senseRange').style.getPropertyValue('--fill')),
    '100%',
  );
  assert.equal(await page.isVisible('#dirtyDot'), true);

  await page.locator('#advanced summary').click();
  await page.selectOption('#modeSelect', 'linear');
  assert.equal(await page.locator('#modeFields [data-key="exponent"]').count(), 0);
  await page.selectOption('#modeSelect', '0');
  assert.equal(await page.inputValue('#modeFields [data-key="exponent"]'), '2,5', 'shown with the decimal comma');
  assert.equal(await text(page, '#legendName'), 'Классический');

  await page.selectOption('#modeSelect', '5');
  assert.deepEqual((await lastEdit(page, posted)).x.points, [[1, 1], [10, 10], [40, 60]]);
  assert.equal(await page.inputValue('#lutPoints'), '1 1\n10 10\n40 60');
  assert.equal(await text(page, '#gainHint'), 'Точки задают выходную скорость');
  await page.fill('#lutPoints', ' 5,5 7 \n 10\t12');
  assert.deepEqual((await lastEdit(page, posted)).x.points, [[5.5, 7], [10, 12]]);
  await page.fill('#lutPoints', '5 7\n10');
  assert.equal(await text(page, '#editError'), 'Каждая строка LUT должна содержать два числа.');
  // Leaving the mode drops the line's error; coming back shows the last good points.
  await page.selectOption('#modeSelect', '6');
  await page.selectOption('#modeSelect', '5');
  assert.equal(await page.inputValue('#lutPoints'), '5,5 7\n10 12', 'the last good points stay, with a decimal comma');
  assert.deepEqual((await lastEdit(page, posted)).x.points, [[5.5, 7], [10, 12]]);

  // A point list the native side refuses becomes the fault.
  await page.fill('#lutPoints', '1 1\n1 2');
  await idle(page);
  assert.equal(
    await text(page, '#editError'),
    'Координаты LUT должны быть неотрицательными, а скорость X — строго возрастать.',
  );
  assert.equal(await page.isVisible('#plotError'), true);
  assert.equal(await plotted(page), false);
  assert.equal(await page.isDisabled('#applyBtn'), true);
  assert.equal(await page.isVisible('#tableFault'), false, 'the field is in sight');
  // In another mode the points still count: the page says where they are and
  // leads back to them, or resets them.
  await page.selectOption('#modeSelect', '0');
  await idle(page);
  assert.equal(await page.isVisible('#tableFault'), true);
  assert.equal(await page.isVisible('#lutPoints'), false);
  await cleanInBothThemes(page, 'a fault in hidden table points');
  await page.click('#tableShow');
  assert.equal(await page.inputValue('#lutPoints'), '1 1\n1 2');
  assert.equal(await page.isVisible('#tableFault'), false);
  await page.selectOption('#modeSelect', '0');
  await idle(page);
  await page.click('#tableReset');
  await idle(page);
  assert.equal(await page.isVisible('#editError'), false);
  assert.equal(await page.isVisible('#tableFault'), false);
  assert.equal(await plotted(page), true);
  await page.selectOption('#modeSelect', '5');
  await page.fill('#lutPoints', '1 1\n2 2');
  await idle(page);
  assert.equal(await page.isVisible('#editError'), false);
  assert.equal(await plotted(page), true);

  // Rejected draft fields: message, overlay, blocked apply/save and axis change.
  await page.selectOption('#axes', 'separate');
  await page.fill('#rotation', '');
  await page.fill('#sense', '');
  assert.equal(await text(page, '#editError'), 'Проверьте поле «Поворот осей, °».', 'the first rejected field speaks');
  assert.equal(await text(page, '#plotError'), 'Проверьте параметры кривой');
  assert.equal(await page.isVisible('#plotError'), true);
  assert.equal(await page.isDisabled('#applyBtn'), true);
  assert.equal(await page.isDisabled('#saveBtn'), true);
  assert.equal(await text(page, '#readPoint'), '—');
  assert.equal(await text(page, '#readRot'), '0°', 'the draft keeps its last good rotation');
  await page.click('#axisPicker [data-axis="y"]');
  assert.equal(await text(page, '#snack'), 'Проверьте значения полей перед сменой оси.');
  assert.equal(await page.getAttribute('#axisPicker [data-axis="x"]', 'class'), 'on');
  assert.notEqual(await page.getAttribute('#axisPicker [data-axis="y"]', 'class'), 'on');
  await page.fill('#rotation', '3');
  assert.equal(await text(page, '#editError'), 'Проверьте поле «Чувствительность, точное значение».');
  await page.fill('#sense', '1');
  await page.fill('#snap', '50');
  assert.equal(await text(page, '#editError'), 'Проверьте поле «Угловая привязка, °».');
  await page.fill('#snap', '0');
  await idle(page);
  assert.equal(await page.isVisible('#editError'), false);
  assert.equal(await page.isDisabled('#applyBtn'), false);

  // A value only the native side refuses (the box's own limit taken away).
  await page.evaluate(() => document.getElementById('snap').removeAttribute('max'));
  await page.fill('#snap', '50');
  await idle(page);
  assert.equal(
    await text(page, '#editError'),
    'Glissor отклонил параметры. snap angle must be between 0 and 45 degrees',
  );
  assert.equal(await page.isDisabled('#applyBtn'), true);
  assert.equal(await page.isDisabled('#saveBtn'), true);

  // Separate axes: the picker edits y.
  await page.fill('#snap', '0');
  await idle(page);
  await page.click('#axisPicker [data-axis="y"]');
  assert.equal(await page.inputValue('#modeSelect'), '6');
  assert.equal(await page.getAttribute('#axisPicker [data-axis="y"]', 'class'), 'on');
  assert.equal(await page.isDisabled('#gain'), true);
});

test('requests: one response_curve per pause, and a stale reply never replaces a newer plot', { skip }, async (t) => {
  let holding = false;
  const { page, posted, release, replied } = await session(t, {
    hold: (message) => holding && JSON.parse(message).op === 'response_curve',
  });
  const before = curveCalls(posted).length;
  await page.evaluate(() => {
    const sense = document.getElementById('sense');
    for (const value of ['1', '1.2', '1.23', '1.234']) {
      sense.value = value;
      sense.dispatchEvent(new Event('input'));
    }
  });
  await idle(page);
  let calls = curveCalls(posted).slice(before);
  assert.equal(calls.length, 1);
  assert.equal(calls[0].args.edit.sensitivity, 1.234);
  assert.equal(calls[0].args.range, 50);
  assert.equal(calls[0].args.slot, 0);

  holding = true;
  await type(page, '#sense', '2');
  await posts(posted, isCurve, before + 2);
  const stale = curveCalls(posted).at(-1);
  holding = false;
  await type(page, '#sense', '3');
  await idle(page);
  assert.equal(await text(page, '#readPoint'), '3,00×');
  release();
  await replied(stale.id);
  calls = curveCalls(posted).slice(before);
  assert.equal(calls.length, 3);
  assert.equal(await text(page, '#readPoint'), '3,00×', 'the older reply was dropped');
  assert.equal(await page.getAttribute('#plot', 'aria-busy'), 'false');
});

test('apply and undo reach the stand-in driver', { skip }, async (t) => {
  const { page, host } = await session(t);
  assert.equal(await page.isDisabled('#applyBtn'), true, 'nothing changed and active');
  assert.equal(await page.getAttribute('#applyBtn', 'title'), 'Записать в драйвер и проверить результат');
  assert.equal(await page.isHidden('#undoBtn'), true);

  await page.fill('#sense', '1.5');
  await page.selectOption('#modeSelect', 'linear');
  await idle(page);
  await page.click('#applyBtn');
  await page.waitForFunction(
    () => document.getElementById('snack').textContent === 'Настройки применены и прочитаны из драйвера',
  );
  assert.deepEqual(driverImageFields(host), { outputDpi: 1500, ratio: 1, xMode: 0, xExponent: 2 });
  assert.equal(await page.isVisible('#dirtyDot'), false);
  assert.equal(await page.isDisabled('#applyBtn'), true);
  assert.equal(await page.inputValue('#modeSelect'), 'linear');
  assert.equal(await page.isVisible('#undoBtn'), true);

  await page.click('#undoBtn');
  assert.equal(await text(page, '#modalTitle'), 'Вернуть настройки драйвера?');
  await page.click('#modalActions >> text=Вернуть');
  await page.waitForFunction(() => document.getElementById('snack').textContent === 'Предыдущие настройки восстановлены');
  const restored = driverImageFields(host);
  assert.equal(restored.outputDpi, 1000);
  assert.equal(restored.xMode, 6);
  assert.equal(await page.isHidden('#undoBtn'), true);
  assert.equal(await page.inputValue('#sense'), '1');
  assert.equal(await page.inputValue('#modeSelect'), '6');
});

test('without a driver apply is disabled with its tooltip and saving stays enabled', { skip }, async (t) => {
  const { page } = await session(t, { driver: false });
  assert.equal(await page.inputValue('#modeSelect'), '2', 'the first preset');
  await page.fill('#sense', '1.2');
  await idle(page);
  assert.equal(await page.isDisabled('#applyBtn'), true);
  assert.equal(await page.getAttribute('#applyBtn', 'title'), 'Для применения нужен драйвер Glissor 1.7.0');
  assert.equal(await page.isDisabled('#saveBtn'), false);
  assert.equal(await plotted(page), true);
});

// Records the plot's text and bubble drawing calls from now on.
function recordCanvas(page) {
  return page.evaluate(() => {
    window.drawn = { texts: [], boxes: [] };
    const proto = CanvasRenderingContext2D.prototype;
    const fillText = proto.fillText;
    proto.fillText = function (value, x, y) {
      if (this.canvas.id === 'plot') window.drawn.texts.push({ value, x, y });
      return fillText.apply(this, arguments);
    };
    const roundRect = proto.roundRect;
    proto.roundRect = function (x, y, w, h) {
      if (this.canvas.id === 'plot') window.drawn.boxes.push({ x, y, w, h });
      return roundRect.apply(this, arguments);
    };
  });
}

// The curve replies of the plot test: samples made up by the test while set.
let synthetic = null;
const answerCurve = (call) => (isCurve(call) && synthetic ? { ok: true, data: synthetic } : undefined);

// Has the page draw the given ratios (output = ratio × input), answered in
// place of the host, with the point at `at` (0.5: where it is) and the
// metric `out`; returns what the plot drew for that reply.
async function drawRatios(page, from, to, { out = 'ratio', at = 0.5 } = {}) {
  synthetic = Array.from({ length: 161 }, (_, i) => {
    const input = (50 * i) / 160 || 1e-6;
    const ratio = from + ((to - from) * i) / 160;
    return { input, x: { output: ratio * input, ratio }, y: { output: ratio * input, ratio } };
  });
  await page.click(out === 'ratio' ? '#chartSens' : '#chartSpeed');
  if (at !== 0.5) {
    await page.focus('#plot');
    await page.keyboard.press(at === 0 ? 'Home' : 'End');
  }
  await page.evaluate(() => {
    window.drawn.texts = [];
    window.drawn.boxes = [];
  });
  const sense = await page.inputValue('#sense');
  await page.fill('#sense', sense === '1.1' ? '1.2' : '1.1');
  await idle(page);
  synthetic = null;
  return page.evaluate(() => ({ ...window.drawn, width: document.getElementById('plot').clientWidth }));
}

const gridLabels = (drawn) => drawn.texts.filter((t) => t.x === 31).map((t) => t.value);

test('the plot: legends, grid labels, bubble placement and keyboard selection', { skip }, async (t) => {
  const { page } = await session(t, { answer: answerCurve });
  assert.equal(await text(page, '#graphAxis'), 'X = Y');
  assert.equal(await page.isVisible('#singleLegend'), true);
  assert.equal(await page.isVisible('#axisLegend'), false);

  await page.fill('#ratio', '1.4');
  await idle(page);
  assert.equal(await text(page, '#graphAxis'), 'Оси X и Y');
  assert.equal(await page.isVisible('#axisLegend'), true);
  assert.equal(await page.isVisible('#singleLegend'), false);
  await page.click('#axisLegend [data-inspect="y"]');
  assert.equal(await page.getAttribute('#axisLegend [data-inspect="y"]', 'aria-pressed'), 'true');
  assert.equal(await text(page, '#readPoint'), '1,40×', 'the readout follows the Y curve');
  await page.click('#axisLegend [data-inspect="x"]');
  await page.fill('#ratio', '1');
  await idle(page);
  assert.equal(await text(page, '#graphAxis'), 'X = Y');
  assert.equal(await page.isVisible('#axisLegend'), false);

  await recordCanvas(page);
  let drawn = await drawRatios(page, 1, 1.3);
  assert.deepEqual(gridLabels(drawn), ['0,8×', '1,0×', '1,2×', '1,4×']);
  assert.deepEqual(
    drawn.texts.filter((t) => !t.value.endsWith('×')).map((t) => t.value).slice(0, 6),
    ['0', '10', '20', '30', '40', '50'],
  );

  drawn = await drawRatios(page, 0.01, 0.02, { out: 'output' });
  const lows = gridLabels(drawn).map((v) => Number(v.replace(/\s/g, '').replace(',', '.')));
  assert.equal(lows[0], 0);
  assert.ok(lows.every((v) => v >= 0));

  // At the right end the bubble ends at the frame; near the top it stays on the canvas.
  drawn = await drawRatios(page, 1, 1.3545, { at: 1 });
  const [box] = drawn.boxes;
  assert.ok(Math.abs(box.x + box.w - (drawn.width - 12)) < 1e-6, JSON.stringify(box));
  assert.ok(box.y >= 0);
  drawn = await drawRatios(page, 1, 1.3, { at: 0 });
  assert.ok(drawn.boxes[0].x >= 38);

  // Keys move the point over the real samples; readouts and aria values follow.
  await page.fill('#sense', '2');
  await idle(page);
  await page.focus('#plot');
  await page.keyboard.press('End');
  assert.equal(await page.getAttribute('#plot', 'aria-valuenow'), '50');
  assert.equal(await text(page, '#pointSpeeds'), '100 ÷ 50');
  assert.equal(await page.getAttribute('#plot', 'aria-valuetext'), 'Вход 50, выход 100 отсч./мс, отношение 2,00×');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.getAttribute('#plot', 'aria-valuenow'), String((50 * 159) / 160), 'sample 159');
  await page.keyboard.press('Home');
  assert.equal(await page.getAttribute('#plot', 'aria-valuenow'), '0.000001', 'the first sample');
  await page.click('#chartSpeed');
  assert.equal(await text(page, '#graphName'), 'Выходная скорость');
  assert.equal(await text(page, '#pointCaption'), 'Выход, отсч./мс');
  assert.equal(await page.getAttribute('#plotUnit', 'lang'), 'ru');
  await page.focus('#plot');
  await page.keyboard.press('End');
  assert.equal(await text(page, '#readPoint'), '100');
  assert.equal(await text(page, '#pointSpeeds'), 'Вход 50');
});
