// ---------- Response plot and readouts ----------

// Input range shown, counts/ms.
const PLOT_RANGE = 50;

// Drawing margins in CSS pixels, shared by the drawing and the pointer.
const PLOT_MARGIN = Object.freeze({ left: 38, right: 12, top: 20, bottom: 20 });
// Page Up and Page Down on the plot move this share of the input range.
const PAGE_SHARE = 0.1;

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
    differentAxes: false,
    point: 0.5, // selected position along the input axis, 0…1
    metric: 'ratio', // 'ratio' or 'output'
  };
  let el = null;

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

  // A new reply (or none: an empty list) replaces the curve.
  function show(samples) {
    state.samples = samples;
    state.differentAxes = samples.some(({ x, y }) => {
      const a = x.output;
      const b = y.output;
      return Math.abs(a - b) > 1e-9 * Math.max(Math.abs(a), Math.abs(b));
    });
    setBusy(false);
    render();
  }

  // Tells assistive technology (and anyone waiting) that a curve is on its way.
  function setBusy(on) {
    el.plot.setAttribute('aria-busy', String(on));
  }

  function render() {
    renderLegend();
    renderReadouts();
    draw();
  }

  function renderLegend() {
    const two = state.samples.length > 0 && state.differentAxes;
    el.axisLegend.hidden = !two;
    el.singleLegend.hidden = two;
    el.graphAxis.hidden = state.samples.length === 0;
    el.graphAxis.textContent = two ? 'Оси X и Y' : 'X = Y';
    const axis = editor.axis();
    for (const choice of el.inspectChoices) {
      choice.setAttribute('aria-pressed', String(choice.dataset.inspect === axis));
    }
  }

  function renderReadouts() {
    const summary = editor.summary();
    if (summary) {
      el.readSens.textContent = `${fmt(summary.sensitivity, 2)}×`;
      el.readRot.textContent = degree(summary.rotation);
      el.legendName.textContent = summary.mode;
    }
    const ratio = state.metric === 'ratio';
    el.pointCaption.textContent = ratio ? 'Выход / вход' : 'Выход, отсч./мс';
    const sample = editor.faulty() ? null : selectedSample();
    if (!sample) {
      el.readPoint.textContent = '—';
      el.pointSpeeds.textContent = '';
      el.pointSpeeds.removeAttribute('title');
      el.plot.setAttribute('aria-valuetext', 'Нет данных');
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
    el.plot.setAttribute('aria-valuetext', said + tail);
    el.plot.setAttribute('aria-valuenow', String(sample.input));
  }

  function setPoint(value) {
    state.point = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
    draw();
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

  // As a slider: Up and Down as Right and Left; Page Up and Page Down
  // move a tenth of the range.
  function plotKey(event) {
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

  function pointerMove(event) {
    const box = el.plot.getBoundingClientRect();
    setPoint((event.clientX - box.left - PLOT_MARGIN.left) / (box.width - PLOT_MARGIN.left - PLOT_MARGIN.right));
  }

  function draw() {
    const surface = el && canvasContext(el.plot);
    if (!surface) return;
    const { ctx, width, height } = surface;
    const { samples, metric, differentAxes } = state;
    const colours = plotPalette();
    const left = PLOT_MARGIN.left;
    const right = width - PLOT_MARGIN.right;
    const top = PLOT_MARGIN.top;
    const bottom = height - PLOT_MARGIN.bottom;
    const ratio = metric === 'ratio';
    const axis = editor.axis();
    const chosen = differentAxes ? axis : 'x';
    const series = differentAxes ? [axis === 'x' ? 'y' : 'x', axis] : ['x'];
    const values = [];
    for (const name of series) {
      for (const sample of samples) {
        const value = sample[name][metric];
        if (value !== null && value !== undefined) values.push(value);
      }
    }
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
    const toY = (v) => bottom - ((v - low) / (high - low)) * (bottom - top);
    const toX = (s) => left + (s / PLOT_RANGE) * (right - left);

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
      ctx.fillText(String((PLOT_RANGE * i) / 5), x, bottom + 6);
    }
    ctx.setLineDash([]);
    if (!values.length) return;

    const points = (name) =>
      samples
        .filter((sample) => sample[name][metric] !== null && sample[name][metric] !== undefined)
        .map((sample) => [toX(sample.input), toY(sample[name][metric])]);
    const area = points(chosen);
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
      const line = points(name);
      if (!line.length) continue;
      ctx.setLineDash(name === 'y' ? [6, 4] : []);
      ctx.strokeStyle = colours[name].line;
      ctx.lineWidth = name === chosen ? 2.8 : 2;
      ctx.beginPath();
      line.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      ctx.stroke();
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
    ctx.fillStyle = own.dot;
    ctx.strokeStyle = colours.dotEdge;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.arc(x, y, 4.2, 0, 2 * Math.PI);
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

  function bind() {
    el = lookup({
      plot: 'plot',
      axisLegend: 'axisLegend',
      singleLegend: 'singleLegend',
      graphAxis: 'graphAxis',
      graphName: 'graphName',
      plotUnit: 'plotUnit',
      legendName: 'legendName',
      readSens: 'readSens',
      readRot: 'readRot',
      readPoint: 'readPoint',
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
    el.plot.addEventListener('pointermove', pointerMove);
    el.plot.addEventListener('keydown', plotKey);
  }

  return { bind, render, renderReadouts, draw, show, setBusy, range: () => PLOT_RANGE };
})();
