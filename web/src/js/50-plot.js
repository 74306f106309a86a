// ---------- Response plot and readouts ----------

// Input ranges offered by the zoom control, counts/ms; 'auto' fits the curve.
const PLOT_RANGES = [25, 50, 100, 200];
const DEFAULT_RANGE = 50;
const AUTO_RANGE = 'auto';
// The fitted range leaves this share of room past the last point or cap.
const AUTO_ROOM = 1.25;
// The native side plots input ranges within these bounds.
const RANGE_LIMITS = Object.freeze({ min: 1, max: 1000 });
// A fitted range is never narrower than this, so a tiny cap still reads.
const AUTO_FLOOR = 10;
// Local storage key of the zoom choice (the theme has its own).
const RANGE_KEY = 'plotRange';

// Drawing margins in CSS pixels, shared by the drawing and the pointer.
const PLOT_MARGIN = Object.freeze({ left: 38, right: 12, top: 20, bottom: 20 });
// Page Up and Page Down on the plot move this share of the input range.
const PAGE_SHARE = 0.1;
// A table point's handle answers the pointer within this many CSS pixels.
const HANDLE_REACH = 10;
// A pointer that moves less than this between press and release clicks.
const CLICK_SLOP = 4;
// Arrow keys move a chosen table point this far (Shift: ten times).
const POINT_STEP = 0.1;
const POINT_BIG_STEP = 1;
// A table never has fewer points than this.
const MIN_POINTS = 2;

const speedFormat = new Intl.NumberFormat('ru-RU', { maximumSignificantDigits: 6 });
const ratioFormat = new Intl.NumberFormat('ru-RU', { minimumFractionDigits: 2, maximumFractionDigits: 4 });

function niceStep(n) {
  const p = 10 ** Math.floor(Math.log10(Math.max(n, 0.00001)));
  const m = n / p;
  if (m <= 1) return p;
  if (m <= 2) return 2 * p;
  if (m <= 2.5) return 2.5 * p;
  if (m <= 5) return 5 * p;
  return 10 * p;
}

// The smallest nice number (1, 2, 2.5 or 5 times a power of ten) not below n.
function niceAtLeast(n) {
  const p = 10 ** Math.floor(Math.log10(Math.max(n, 0.00001)));
  return [1, 2, 2.5, 5, 10].map((m) => m * p).find((v) => v >= n * (1 - 1e-12));
}

// A dragged value lands on the nicest step finer than what one pixel spans,
// so a point can be put exactly where the grid says.
function snap(value, perPixel) {
  const step = niceAtLeast(perPixel);
  return Number((Math.round(value / step) * step).toPrecision(12));
}

// The input speed where a curve's interesting part ends: the table's last
// point, the jump or the input limit; 0 when the curve has none.
function curveReach(record) {
  if (record.mode === MODE.LUT) return Math.max(0, ...record.points.map(([input]) => input));
  if (record.mode === MODE.JUMP) return record.cap_in;
  if ((record.mode === MODE.CLASSIC || record.mode === MODE.POWER) && record.cap_mode !== 2) return record.cap_in;
  return 0;
}

function gridDigits(step) {
  if (step === 0.25) return 2;
  if (step === 2.5) return 1;
  if (step < 0.1) return 2;
  if (step < 1) return 1;
  return 0;
}

// The plot's colours come from the style sheet's --plot-* properties, read
// once per theme: reading computed style on every frame costs a style pass.
const paletteCache = { theme: null, palette: null };

function plotPalette() {
  const theme = document.documentElement.dataset.theme;
  if (paletteCache.theme !== theme) {
    paletteCache.theme = theme;
    paletteCache.palette = readPalette();
  }
  return paletteCache.palette;
}

function readPalette() {
  const series = (name) => ({
    line: css(`--plot-${name}-line`),
    top: css(`--plot-${name}-fill-top`),
    bottom: css(`--plot-${name}-fill-bottom`),
    halo: css(`--plot-${name}-halo`),
    dot: css(`--plot-${name}-dot`),
    bubble: css(`--plot-${name}-bubble`),
  });
  return {
    ghost: css('--plot-ghost'),
    handle: css('--plot-handle'),
    handleChosen: css('--plot-handle-chosen'),
    label: css('--plot-label'),
    grid: css('--plot-grid'),
    gridVertical: css('--plot-grid-vertical'),
    cursor: css('--plot-cursor'),
    dotEdge: css('--plot-dot-edge'),
    bubbleText: css('--plot-bubble-text'),
    x: series('x'),
    y: series('y'),
  };
}

const plot = (() => {
  const state = {
    samples: [], // last response_curve reply
    samplesRange: DEFAULT_RANGE, // the input range those samples cover
    differentAxes: false,
    point: 0.5, // selected position along the input axis, 0…1
    metric: 'ratio', // 'ratio' or 'output'
    zoom: DEFAULT_RANGE, // one of PLOT_RANGES or AUTO_RANGE
    curvePending: false,
    // The driver's curve behind a changed draft: samples of the baseline
    // edit at `range`, fetched once per adoption (and per range).
    ghost: { samples: [], range: 0, revision: 0, pending: false },
    pinned: false,
    chosen: -1, // table point picked by pointer or keyboard
    drag: null, // { index, pointerId, scale } while a handle is held
    press: null, // a press on empty plot space, until it turns into a click or not
    frame: 0, // pending animation frame of a redraw
  };
  let el = null;
  let geometry = null; // the last drawing's mapping between values and pixels

  function formatMetric(value) {
    if (value === undefined || value === null) return '—';
    if (state.metric === 'output') return speedFormat.format(value);
    if (value > 0 && value < 0.0001) return `${speedFormat.format(value)}×`;
    return `${ratioFormat.format(value)}×`;
  }

  function selectedIndex() {
    if (!state.samples.length) return -1;
    return Math.round(state.point * (state.samples.length - 1));
  }

  function selectedSample() {
    const index = selectedIndex();
    return index < 0 ? null : state.samples[index];
  }

  // ----- Input range -----

  function storedZoom() {
    try {
      const stored = localStorage.getItem(RANGE_KEY);
      if (stored === AUTO_RANGE) return AUTO_RANGE;
      const value = Number(stored);
      return PLOT_RANGES.includes(value) ? value : DEFAULT_RANGE;
    } catch {
      return DEFAULT_RANGE;
    }
  }

  // The input range the next curve request asks for.
  function range() {
    if (state.zoom !== AUTO_RANGE) return state.zoom;
    const reach = Math.max(0, ...editor.reach().map(curveReach).filter(Number.isFinite));
    if (!(reach > 0)) return DEFAULT_RANGE;
    return Math.min(RANGE_LIMITS.max, Math.max(AUTO_FLOOR, niceAtLeast(reach * AUTO_ROOM)));
  }

  function chooseZoom(value) {
    state.zoom = value === AUTO_RANGE ? AUTO_RANGE : Number(value);
    try {
      localStorage.setItem(RANGE_KEY, String(state.zoom));
    } catch {
      // Not remembered; the plot still follows.
    }
    editor.render();
  }

  // ----- Samples and the applied curve -----

  // A new reply (or none: an empty list) replaces the curve.
  function show(samples, shownRange = range()) {
    state.samples = samples;
    state.samplesRange = shownRange;
    state.differentAxes = samples.some(({ x, y }) => {
      const a = x.output;
      const b = y.output;
      return Math.abs(a - b) > 1e-9 * Math.max(Math.abs(a), Math.abs(b));
    });
    state.curvePending = false;
    el.plot.setAttribute('aria-valuemax', String(shownRange));
    if (samples.length && ghostWanted() && state.ghost.range !== shownRange) fetchGhost(shownRange);
    busyMark();
    render();
  }

  // Tells assistive technology (and anyone waiting) that a curve is on its way.
  function setBusy(on) {
    state.curvePending = on;
    busyMark();
  }

  function busyMark() {
    el.plot.setAttribute('aria-busy', String(state.curvePending || state.ghost.pending));
  }

  // The applied curve matters only while the draft differs from it.
  function ghostWanted() {
    return editor.isDirty();
  }

  // A new baseline: its curve is fetched once, at the range now shown.
  function baselineChanged() {
    state.ghost.samples = [];
    state.chosen = -1;
    fetchGhost(range());
  }

  function fetchGhost(at) {
    const edit = editor.baseline();
    const ghost = state.ghost;
    const revision = ++ghost.revision;
    ghost.range = at;
    ghost.samples = [];
    if (!edit) return;
    ghost.pending = true;
    busyMark();
    const settle = (samples) => {
      if (revision !== ghost.revision) return;
      ghost.samples = samples;
      ghost.pending = false;
      busyMark();
      render();
    };
    call('response_curve', { slot: driverState.slot(), edit, range: at }).then(
      (data) => settle(Array.isArray(data) ? data : []),
      () => settle([]), // without it the plot shows the draft alone
    );
  }

  // The applied curve's samples when it is drawn: only behind a changed
  // draft and for the range the draft's curve covers.
  function ghostShown() {
    const { ghost } = state;
    if (!ghost.samples.length || ghost.range !== state.samplesRange || !ghostWanted()) return null;
    return ghost.samples;
  }

  // ----- Rendering -----

  function render() {
    renderLegend();
    renderReadouts();
    draw();
  }

  // Coalesces the redraws of a drag or of pointer movement into one per frame.
  function drawSoon() {
    if (state.frame) return;
    state.frame = requestAnimationFrame(() => {
      state.frame = 0;
      draw();
    });
  }

  function renderLegend() {
    const two = state.samples.length > 0 && state.differentAxes;
    el.axisLegend.hidden = !two;
    el.singleLegend.hidden = two;
    el.ghostLegend.hidden = !ghostShown();
    el.graphAxis.hidden = state.samples.length === 0;
    el.graphAxis.textContent = two ? 'Оси X и Y' : 'X = Y';
    const axis = editor.axis();
    for (const choice of el.inspectChoices) {
      choice.setAttribute('aria-pressed', String(choice.dataset.inspect === axis));
    }
    const table = editor.table();
    el.plotArea.classList.toggle('table', !!table);
    el.tableHint.hidden = !table;
    if (table) el.plot.setAttribute('aria-roledescription', 'график с точками таблицы');
    else el.plot.removeAttribute('aria-roledescription');
    // In table mode the keys do more; the hint line says which.
    el.plot.setAttribute('aria-describedby', table ? 'plotUnit tableHint' : 'plotUnit');
    if (!table) state.chosen = -1;
  }

  function pointText(table, index) {
    const [input, output] = table.points[index];
    const value = table.gain ? `выход ${speedFormat.format(output)}` : `множитель ${speedFormat.format(output)}`;
    return `Точка ${index + 1} из ${table.points.length}: вход ${speedFormat.format(input)}, ${value}`;
  }

  function renderReadouts() {
    const summary = editor.summary();
    if (summary) {
      el.readSens.textContent = `${fmt(summary.sensitivity, 2)}×`;
      el.readRot.textContent = degree(summary.rotation);
      el.legendName.textContent = summary.mode;
    }
    el.pinMark.hidden = !state.pinned;
    const table = editor.table();
    if (table && state.chosen >= table.points.length) state.chosen = table.points.length - 1;
    const chosenText = table && state.chosen >= 0 ? pointText(table, state.chosen) : '';
    el.tableHint.textContent = chosenText || 'Enter — выбрать точку таблицы, стрелки — сдвинуть, Insert — добавить, Delete — удалить';
    const ratio = state.metric === 'ratio';
    el.pointCaption.textContent = ratio ? 'Выход / вход' : 'Выход, отсч./мс';
    const sample = editor.faulty() ? null : selectedSample();
    if (!sample) {
      el.readPoint.textContent = '—';
      el.ghostValue.textContent = '';
      el.pointSpeeds.textContent = '';
      el.pointSpeeds.removeAttribute('title');
      el.plot.setAttribute('aria-valuetext', chosenText ? `${chosenText}. Нет данных` : 'Нет данных');
      return;
    }
    const side = sample[editor.axis()];
    const shown = formatMetric(side[state.metric]);
    el.readPoint.textContent = shown;
    const input = speedFormat.format(sample.input);
    const output = speedFormat.format(side.output);
    if (!ratio) el.pointSpeeds.textContent = `Вход ${input}`;
    else el.pointSpeeds.textContent = sample.input > 0 ? `${output} ÷ ${input}` : 'Нулевой вход';
    const said = `Вход ${input}, выход ${output} отсч./мс`;
    el.pointSpeeds.title = said;
    const tail = ratio ? `, отношение ${sample.input > 0 ? shown : 'не определено'}` : '';
    const ghost = ghostShown();
    el.ghostValue.textContent = ghost ? formatMetric(ghost[selectedIndex()]?.[editor.axis()][state.metric]) : '';
    el.plot.setAttribute('aria-valuetext', (chosenText ? `${chosenText}. ` : '') + said + tail);
    el.plot.setAttribute('aria-valuenow', String(sample.input));
  }

  function setPoint(value) {
    state.point = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
    drawSoon();
    renderReadouts();
  }

  function setMetric(next) {
    state.metric = next;
    const ratio = next === 'ratio';
    for (const [tab, on] of [
      [el.chartSens, ratio],
      [el.chartSpeed, !ratio],
    ]) {
      tab.classList.toggle('on', on);
      tab.setAttribute('aria-pressed', String(on));
    }
    el.graphName.textContent = ratio ? 'Чувствительность' : 'Выходная скорость';
    el.plotUnit.textContent = ratio ? 'Ratio of Output to Input' : 'Выходная скорость, отсч./мс';
    el.plotUnit.lang = ratio ? 'en' : 'ru';
    renderReadouts();
    draw();
  }

  // ----- Table points -----

  // Where a table point sits in the shown metric: the points give output
  // speeds with gain and multipliers without; the plot adds the sensitivity
  // (and the Y/X ratio on the Y curve).
  function pointValue(table, [input, value]) {
    const output = (table.gain ? value : value * input) * table.scale;
    if (state.metric === 'output') return output;
    return input > 0 ? output / input : null;
  }

  // The inverse: the point's own value for a plot value at an input speed.
  function pointFrom(table, input, plotted) {
    const output = state.metric === 'output' ? plotted : plotted * input;
    const own = output / table.scale;
    return table.gain ? own : input > 0 ? own / input : 0;
  }

  function handleAt(x, y) {
    const table = editor.table();
    if (!table || !geometry) return -1;
    let best = -1;
    let bestDistance = HANDLE_REACH;
    table.points.forEach((point, index) => {
      const value = pointValue(table, point);
      if (value === null) return;
      const distance = Math.hypot(geometry.toX(point[0]) - x, geometry.toY(value) - y);
      if (distance <= bestDistance) {
        best = index;
        bestDistance = distance;
      }
    });
    return best;
  }

  function movePoint(index, input, output) {
    const table = editor.table();
    if (!table || index < 0 || index >= table.points.length) return;
    const points = table.points;
    points[index] = [Math.max(0, input), Math.max(0, output)];
    state.chosen = index;
    editor.setLutPoints(points);
  }

  function local(event) {
    const box = el.plot.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  // The point under a pointer position, snapped to what one pixel can say.
  function pointUnder(table, x, y) {
    const g = geometry;
    const input = snap(g.fromX(x), g.inputPerPixel);
    const plotted = g.fromY(y);
    const own = pointFrom(table, g.fromX(x), plotted);
    const ownPerPixel = Math.abs(pointFrom(table, g.fromX(x), plotted + g.valuePerPixel) - own) || g.valuePerPixel;
    return [input, snap(own, ownPerPixel)];
  }

  function pointerDown(event) {
    if (event.button !== 0) return;
    const { x, y } = local(event);
    const index = handleAt(x, y);
    el.plot.setPointerCapture(event.pointerId);
    if (index >= 0) {
      event.preventDefault();
      el.plot.focus({ preventScroll: true });
      state.chosen = index;
      state.drag = { index, pointerId: event.pointerId, scale: geometry.scale };
      el.plotArea.classList.add('dragging');
      renderReadouts();
      drawSoon();
      return;
    }
    state.press = { x, y, pointerId: event.pointerId };
  }

  function pointerMove(event) {
    const { drag } = state;
    if (drag && event.pointerId === drag.pointerId) {
      const table = editor.table();
      if (!table || !geometry) return;
      const { x, y } = local(event);
      const [input, output] = pointUnder(table, x, y);
      const current = table.points[drag.index];
      if (current && current[0] === input && current[1] === output) return;
      movePoint(drag.index, input, output);
      drawSoon();
      return;
    }
    if (state.press && Math.hypot(local(event).x - state.press.x, local(event).y - state.press.y) > CLICK_SLOP) {
      state.press = null;
    }
    if (state.pinned) return;
    const box = el.plot.getBoundingClientRect();
    setPoint((event.clientX - box.left - PLOT_MARGIN.left) / (box.width - PLOT_MARGIN.left - PLOT_MARGIN.right));
  }

  function pointerUp(event) {
    if (el.plot.hasPointerCapture(event.pointerId)) el.plot.releasePointerCapture(event.pointerId);
    if (state.drag) {
      state.drag = null;
      el.plotArea.classList.remove('dragging');
      render();
      return;
    }
    const press = state.press;
    state.press = null;
    if (!press || event.type === 'pointercancel') return;
    // A click pins the point under it; the next click lets it follow again.
    const box = el.plot.getBoundingClientRect();
    if (state.pinned) {
      state.pinned = false;
    } else {
      state.pinned = true;
      state.point = Math.min(1, Math.max(0, (event.clientX - box.left - PLOT_MARGIN.left) / (box.width - PLOT_MARGIN.left - PLOT_MARGIN.right)));
    }
    renderReadouts();
    drawSoon();
  }

  // A double click on empty plot space adds a table point there, in input order.
  function addPointAt(event) {
    const table = editor.table();
    if (!table || !geometry) return;
    const { x, y } = local(event);
    if (handleAt(x, y) >= 0) return;
    if (x < geometry.left || x > geometry.right || y < geometry.top || y > geometry.bottom) return;
    const point = pointUnder(table, x, y);
    const points = table.points;
    let at = points.findIndex(([input]) => input > point[0]);
    if (at < 0) at = points.length;
    points.splice(at, 0, point);
    state.chosen = at;
    editor.setLutPoints(points);
  }

  // From the keyboard a point is added after the chosen one (or the last):
  // halfway to the next point, or past the end by a tenth of the range.
  function addAfterChosen() {
    const table = editor.table();
    if (!table) return;
    const points = table.points;
    const at = state.chosen < 0 ? points.length - 1 : state.chosen;
    const [input, output] = points[at];
    const next = points[at + 1];
    const half = (a, b) => Number(((a + b) / 2).toPrecision(12));
    const point = next
      ? [half(input, next[0]), half(output, next[1])]
      : [Number((input + state.samplesRange / 10).toPrecision(12)), output];
    points.splice(at + 1, 0, point);
    state.chosen = at + 1;
    editor.setLutPoints(points);
  }

  function removeChosen() {
    const table = editor.table();
    if (!table || state.chosen < 0 || table.points.length <= MIN_POINTS) return;
    const points = table.points;
    points.splice(state.chosen, 1);
    state.chosen = Math.min(state.chosen, points.length - 1);
    editor.setLutPoints(points);
  }

  // Keys for a chosen table point; true when the key was theirs.
  function tableKey(event) {
    const table = editor.table();
    if (!table) return false;
    if (event.key === 'Enter') {
      const count = table.points.length;
      const step = event.shiftKey ? -1 : 1;
      state.chosen = state.chosen < 0 ? (step > 0 ? 0 : count - 1) : (state.chosen + step + count) % count;
      render();
      return true;
    }
    if (event.key === 'Insert') {
      addAfterChosen();
      return true;
    }
    if (state.chosen < 0) return false;
    if (event.key === 'Delete') {
      removeChosen();
      return true;
    }
    const move = { ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] }[event.key];
    if (!move) return false;
    const step = event.shiftKey ? POINT_BIG_STEP : POINT_STEP;
    const [input, output] = table.points[state.chosen];
    const next = (v, d) => Number((v + d * step).toPrecision(12));
    movePoint(state.chosen, next(input, move[0]), next(output, move[1]));
    return true;
  }

  // As a slider: Up and Down as Right and Left; Page Up and Page Down
  // move a tenth of the range. Escape lets go of a pinned readout and of a
  // chosen table point.
  function plotKey(event) {
    if (event.key === 'Escape') {
      if (!state.pinned && state.chosen < 0) return;
      event.preventDefault();
      event.stopPropagation();
      state.pinned = false;
      state.chosen = -1;
      render();
      return;
    }
    if (tableKey(event)) {
      event.preventDefault();
      return;
    }
    const keys = ['ArrowRight', 'ArrowUp', 'ArrowLeft', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
    if (!keys.includes(event.key)) return;
    event.preventDefault();
    const { samples } = state;
    if (samples.length < 2) return;
    const last = samples.length - 1;
    const at = selectedIndex();
    const page = Math.max(1, Math.round(last * PAGE_SHARE));
    const target = {
      ArrowRight: at + 1,
      ArrowUp: at + 1,
      ArrowLeft: at - 1,
      ArrowDown: at - 1,
      PageUp: at + page,
      PageDown: at - page,
      Home: 0,
      End: last,
    }[event.key];
    setPoint(Math.min(last, Math.max(0, target)) / last);
  }

  // ----- Drawing -----

  // The value scale: the values with the metric's reference, widened to a
  // floor span and rounded to nice steps.
  function valueScale(values, ratio) {
    const reference = ratio ? 1 : 0;
    let min = reference;
    let max = reference;
    for (const value of values) {
      if (value < min) min = value;
      if (value > max) max = value;
    }
    const span = Math.max(max - min, ratio ? 0.65 : 10);
    const step = niceStep(span / 3.8);
    const pad = ratio ? 0.08 : 0;
    const low = Math.max(0, Math.floor((min - pad * span) / step) * step);
    const high = Math.max(low + 3 * step, Math.ceil((max + 0.07 * span) / step) * step);
    return { low, high, step };
  }

  function draw() {
    const surface = el && canvasContext(el.plot);
    if (!surface) return;
    const { ctx, width, height } = surface;
    const { samples, metric, differentAxes } = state;
    const shownRange = state.samplesRange;
    const colours = plotPalette();
    const left = PLOT_MARGIN.left;
    const right = width - PLOT_MARGIN.right;
    const top = PLOT_MARGIN.top;
    const bottom = height - PLOT_MARGIN.bottom;
    const ratio = metric === 'ratio';
    const axis = editor.axis();
    const chosen = differentAxes ? axis : 'x';
    const series = differentAxes ? [axis === 'x' ? 'y' : 'x', axis] : ['x'];
    const ghost = ghostShown();
    const table = editor.table();
    const values = [];
    for (const name of series) {
      for (const sample of samples) {
        const value = sample[name][metric];
        if (value !== null && value !== undefined) values.push(value);
      }
    }
    const scaleValues = [...values];
    if (ghost) {
      for (const sample of ghost) {
        const value = sample[axis][metric];
        if (value !== null && value !== undefined) scaleValues.push(value);
      }
    }
    const handles = [];
    if (table) {
      table.points.forEach((point, index) => {
        const value = pointValue(table, point);
        if (value !== null && Number.isFinite(value) && point[0] <= shownRange) {
          handles.push({ index, input: point[0], value });
          scaleValues.push(value);
        }
      });
    }
    // While a handle is held the scale stands still, so the point stays under the pointer.
    const scale = state.drag?.scale ?? valueScale(scaleValues, ratio);
    const { low, high, step } = scale;
    const toY = (v) => bottom - ((v - low) / (high - low)) * (bottom - top);
    const toX = (s) => left + (s / shownRange) * (right - left);
    geometry = {
      left,
      right,
      top,
      bottom,
      scale,
      toX,
      toY,
      fromX: (x) => ((Math.min(right, Math.max(left, x)) - left) / (right - left)) * shownRange,
      fromY: (y) => low + ((bottom - Math.min(bottom, Math.max(top, y))) / (bottom - top)) * (high - low),
      inputPerPixel: shownRange / (right - left),
      valuePerPixel: (high - low) / (bottom - top),
    };

    ctx.font = '10px Roboto, sans-serif';
    ctx.fillStyle = colours.label;
    ctx.textAlign = 'right';
    ctx.textBaseline = 'middle';
    const digits = gridDigits(step);
    for (let i = 0; i <= 11; i += 1) {
      const v = low + i * step;
      if (v > high + 0.01 * step) break;
      const y = toY(v);
      ctx.strokeStyle = colours.grid;
      ctx.lineWidth = 0.8;
      ctx.beginPath();
      ctx.moveTo(left, y);
      ctx.lineTo(right, y);
      ctx.stroke();
      ctx.fillText(fmt(v, digits) + (ratio ? '×' : ''), left - 7, y);
    }
    ctx.textAlign = 'center';
    ctx.textBaseline = 'top';
    ctx.setLineDash([2, 4]);
    ctx.strokeStyle = colours.gridVertical;
    ctx.lineWidth = 1;
    for (let i = 0; i <= 5; i += 1) {
      const x = left + ((right - left) * i) / 5;
      ctx.beginPath();
      ctx.moveTo(x, top);
      ctx.lineTo(x, bottom);
      ctx.stroke();
      ctx.fillText(String((shownRange * i) / 5), x, bottom + 6);
    }
    ctx.setLineDash([]);

    const points = (list, name) =>
      list
        .filter((sample) => sample[name][metric] !== null && sample[name][metric] !== undefined)
        .map((sample) => [toX(sample.input), toY(sample[name][metric])]);
    const stroke = (line) => {
      ctx.beginPath();
      line.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      ctx.stroke();
    };

    // The applied curve, thin and muted, behind everything of the draft.
    if (ghost) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, 0, right - left, height);
      ctx.clip();
      ctx.setLineDash([5, 4]);
      ctx.strokeStyle = colours.ghost;
      ctx.lineWidth = 1.4;
      ctx.lineJoin = 'round';
      stroke(points(ghost, axis));
      ctx.restore();
    }

    if (values.length) drawCurve(ctx, colours, { series, chosen, points, stroke, toX, toY, top, bottom, left, right });
    if (handles.length) drawHandles(ctx, colours, handles, toX, toY);
  }

  function drawCurve(ctx, colours, { series, chosen, points, stroke, toX, toY, top, bottom, left, right }) {
    const { samples, metric } = state;
    const area = points(samples, chosen);
    if (area.length) {
      const gradient = ctx.createLinearGradient(0, top, 0, bottom);
      gradient.addColorStop(0, colours[chosen].top);
      gradient.addColorStop(1, colours[chosen].bottom);
      ctx.beginPath();
      ctx.moveTo(area[0][0], bottom);
      for (const [x, y] of area) ctx.lineTo(x, y);
      ctx.lineTo(area[area.length - 1][0], bottom);
      ctx.closePath();
      ctx.fillStyle = gradient;
      ctx.fill();
    }
    ctx.lineJoin = 'round';
    for (const name of series) {
      const line = points(samples, name);
      if (!line.length) continue;
      ctx.setLineDash(name === 'y' ? [6, 4] : []);
      ctx.strokeStyle = colours[name].line;
      ctx.lineWidth = name === chosen ? 2.8 : 2;
      stroke(line);
    }
    ctx.setLineDash([]);

    const sample = selectedSample();
    if (!sample) return;
    const x = toX(sample.input);
    ctx.setLineDash([3, 5]);
    ctx.strokeStyle = colours.cursor;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(x, top);
    ctx.lineTo(x, bottom);
    ctx.stroke();
    ctx.setLineDash([]);
    const value = sample[chosen][metric];
    if (value === null || value === undefined) return;
    const y = toY(value);
    const own = colours[chosen];
    ctx.fillStyle = own.halo;
    ctx.beginPath();
    ctx.arc(x, y, 8, 0, 2 * Math.PI);
    ctx.fill();
    // A pinned point is a filled dot in the curve's own colour.
    ctx.fillStyle = state.pinned ? own.line : own.dot;
    ctx.strokeStyle = colours.dotEdge;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.arc(x, y, state.pinned ? 5 : 4.2, 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();

    const text = formatMetric(value);
    ctx.font = '550 11px Roboto, sans-serif';
    const boxWidth = ctx.measureText(text).width + 14;
    const boxLeft = Math.min(Math.max(x - boxWidth / 2, left), right - boxWidth);
    const boxTop = Math.max(0, y - 27);
    ctx.fillStyle = own.bubble;
    ctx.beginPath();
    ctx.roundRect(boxLeft, boxTop, boxWidth, 18, 6);
    ctx.fill();
    ctx.fillStyle = colours.bubbleText;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, boxLeft + boxWidth / 2, boxTop + 9.4);
  }

  // Table points as square handles; the chosen one larger and filled.
  function drawHandles(ctx, colours, handles, toX, toY) {
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = colours.dotEdge;
    handles.forEach(({ index, input, value }) => {
      const isChosen = index === state.chosen;
      const half = isChosen ? 6 : 4.5;
      const x = toX(input);
      const y = toY(value);
      ctx.fillStyle = isChosen ? colours.handleChosen : colours.handle;
      ctx.beginPath();
      ctx.roundRect(x - half, y - half, 2 * half, 2 * half, 2);
      ctx.fill();
      ctx.stroke();
    });
  }

  function bind() {
    el = lookup({
      plot: 'plot',
      plotArea: 'plotArea',
      plotZoom: 'plotZoom',
      axisLegend: 'axisLegend',
      singleLegend: 'singleLegend',
      ghostLegend: 'ghostLegend',
      ghostValue: 'ghostValue',
      tableHint: 'tableHint',
      graphAxis: 'graphAxis',
      graphName: 'graphName',
      plotUnit: 'plotUnit',
      legendName: 'legendName',
      readSens: 'readSens',
      readRot: 'readRot',
      readPoint: 'readPoint',
      pinMark: 'pinMark',
      pointCaption: 'pointCaption',
      pointSpeeds: 'pointSpeeds',
      chartSens: 'chartSens',
      chartSpeed: 'chartSpeed',
    });
    el.inspectChoices = [...el.axisLegend.querySelectorAll('[data-inspect]')];
    for (const choice of el.inspectChoices) {
      choice.addEventListener('click', () => editor.chooseAxis(choice.dataset.inspect));
    }
    el.chartSens.addEventListener('click', () => setMetric('ratio'));
    el.chartSpeed.addEventListener('click', () => setMetric('output'));
    state.zoom = storedZoom();
    el.plotZoom.value = String(state.zoom);
    el.plotZoom.addEventListener('change', () => chooseZoom(el.plotZoom.value));
    el.plot.addEventListener('pointerdown', pointerDown);
    el.plot.addEventListener('pointermove', pointerMove);
    el.plot.addEventListener('pointerup', pointerUp);
    el.plot.addEventListener('pointercancel', pointerUp);
    el.plot.addEventListener('dblclick', addPointAt);
    el.plot.addEventListener('keydown', plotKey);
  }

  return { bind, render, renderReadouts, draw, show, setBusy, baselineChanged, range };
})();
