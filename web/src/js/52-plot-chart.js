// ---------- Plot component: the response chart ----------
//
// Draws samples on a canvas and reports what the user points at; it holds no
// page state. The owner gives it data (`setData`) and options (`setOptions`)
// and learns of pointer and key choices through callbacks. An editing layer
// (the lookup-table points) may be attached: it draws over the curve and
// answers the pointer and the keys first.

// Drawing margins in CSS pixels, shared by the drawing and the pointer.
const PLOT_MARGIN = Object.freeze({ left: 38, right: 12, top: 20, bottom: 20 });
// Page Up and Page Down on the plot move this share of the input range.
const PAGE_SHARE = 0.1;
// A pointer that moves less than this between press and release clicks.
const CLICK_SLOP = 4;
// The compared profile's line: dash, gap, dot, gap (the legend draws the same).
const COMPARE_DASH = [8, 3, 2, 3];

const speedFormat = new Intl.NumberFormat('ru-RU', { maximumSignificantDigits: 6 });
const ratioFormat = new Intl.NumberFormat('ru-RU', { minimumFractionDigits: 2, maximumFractionDigits: 4 });

// A value as the plot's readouts show it in `metric`.
function formatMetric(value, metric) {
  if (value === undefined || value === null) return '—';
  if (metric === METRIC.OUTPUT) return speedFormat.format(value);
  if (value > 0 && value < 0.0001) return `${speedFormat.format(value)}×`;
  return `${ratioFormat.format(value)}×`;
}

function gridDigits(step) {
  if (step === 0.25) return 2;
  if (step === 2.5) return 1;
  if (step < 0.1) return 2;
  if (step < 1) return 1;
  return 0;
}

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
    compare: css('--plot-compare'),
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

// `onPoint(share)`: the pointer or a key selects the point at this share of
// the input range (0…1). `onPin(share)`: a click pins or lets go.
// `onRelease()`: Escape lets go of a pinned point and a chosen table point.
function plotChart(canvas, { onPoint, onPin, onRelease }) {
  // samples: the curve; range: the input range they cover; ghost: the
  // applied curve's samples drawn behind, or null; compare: a saved
  // profile's samples drawn over the curve, or null.
  let data = { samples: [], range: DEFAULT_RANGE, differentAxes: false, ghost: null, compare: null };
  // marker: the selected point's cursor, dot and value are drawn.
  let options = { axis: 'x', metric: METRIC.RATIO, point: 0.5, pinned: false, marker: true };
  let layer = null;
  let geometry = null; // the last drawing's mapping between values and pixels
  let press = null; // a press on empty plot space, until it turns into a click or not
  let frame = 0; // pending animation frame of a redraw

  function selectedIndex() {
    if (!data.samples.length) return -1;
    return Math.round(options.point * (data.samples.length - 1));
  }

  function selectedSample() {
    const index = selectedIndex();
    return index < 0 ? null : data.samples[index];
  }

  // ----- Pointer and keys -----

  function local(event) {
    const box = canvas.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  function shareAt(event) {
    const box = canvas.getBoundingClientRect();
    return (event.clientX - box.left - PLOT_MARGIN.left) / (box.width - PLOT_MARGIN.left - PLOT_MARGIN.right);
  }

  function pointerDown(event) {
    if (event.button !== 0) return;
    const at = local(event);
    canvas.setPointerCapture(event.pointerId);
    if (layer?.pointerDown(event, at)) return;
    press = { ...at, pointerId: event.pointerId };
  }

  function pointerMove(event) {
    if (layer?.pointerMove(event, local(event))) return;
    if (press && Math.hypot(local(event).x - press.x, local(event).y - press.y) > CLICK_SLOP) press = null;
    if (options.pinned) return;
    onPoint(shareAt(event));
  }

  function pointerUp(event) {
    if (canvas.hasPointerCapture(event.pointerId)) canvas.releasePointerCapture(event.pointerId);
    if (layer?.pointerUp(event)) {
      draw();
      return;
    }
    const pressed = press;
    press = null;
    if (!pressed || event.type === 'pointercancel') return;
    onPin(shareAt(event));
  }

  // As a slider: Up and Down as Right and Left; Page Up and Page Down
  // move a tenth of the range. Escape lets go of a pinned readout and of a
  // chosen table point.
  function keydown(event) {
    if (event.key === 'Escape') {
      if (!options.pinned && !(layer?.chosen() >= 0)) return;
      event.preventDefault();
      event.stopPropagation();
      onRelease();
      return;
    }
    if (layer?.key(event)) {
      event.preventDefault();
      return;
    }
    const keys = ['ArrowRight', 'ArrowUp', 'ArrowLeft', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
    if (!keys.includes(event.key)) return;
    event.preventDefault();
    const { samples } = data;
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
    onPoint(Math.min(last, Math.max(0, target)) / last);
  }

  canvas.addEventListener('pointerdown', pointerDown);
  canvas.addEventListener('pointermove', pointerMove);
  canvas.addEventListener('pointerup', pointerUp);
  canvas.addEventListener('pointercancel', pointerUp);
  canvas.addEventListener('keydown', keydown);

  // ----- Drawing -----

  // Coalesces the redraws of a drag or of pointer movement into one per frame.
  function drawSoon() {
    if (frame) return;
    frame = requestAnimationFrame(() => {
      frame = 0;
      draw();
    });
  }

  function draw() {
    const surface = canvasContext(canvas);
    if (!surface) return;
    const { ctx, width, height } = surface;
    const { samples, differentAxes, ghost, compare } = data;
    const { metric, axis } = options;
    const shownRange = data.range;
    const colours = plotPalette();
    const left = PLOT_MARGIN.left;
    const right = width - PLOT_MARGIN.right;
    const top = PLOT_MARGIN.top;
    const bottom = height - PLOT_MARGIN.bottom;
    const ratio = metric === METRIC.RATIO;
    const chosen = differentAxes ? axis : 'x';
    const series = differentAxes ? [axis === 'x' ? 'y' : 'x', axis] : ['x'];
    const values = [];
    for (const name of series) {
      for (const sample of samples) {
        const value = sample[name][metric];
        if (value !== null && value !== undefined) values.push(value);
      }
    }
    const scaleValues = [...values];
    for (const other of [ghost, compare]) {
      for (const sample of other ?? []) {
        const value = sample[axis][metric];
        if (value !== null && value !== undefined) scaleValues.push(value);
      }
    }
    const handles = layer?.handles(metric, shownRange) ?? [];
    for (const { value } of handles) scaleValues.push(value);
    // While a handle is held the scale stands still, so the point stays under the pointer.
    const scale = layer?.heldScale() ?? valueScale(scaleValues, ratio);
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

    // A compared profile over the draft: its own colour and a dash-dot line,
    // so it reads apart from both without colour too.
    const overlay = () => {
      if (!compare) return;
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, 0, right - left, height);
      ctx.clip();
      ctx.setLineDash(COMPARE_DASH);
      ctx.strokeStyle = colours.compare;
      ctx.lineWidth = 2.4;
      ctx.lineJoin = 'round';
      stroke(points(compare, axis));
      ctx.restore();
    };
    if (values.length) drawCurve(ctx, colours, { series, chosen, points, stroke, overlay, toX, toY, top, bottom, left, right });
    else overlay();
    if (handles.length) layer.drawHandles(ctx, colours, handles, toX, toY);
  }

  function drawCurve(ctx, colours, { series, chosen, points, stroke, overlay, toX, toY, top, bottom, left, right }) {
    const { samples } = data;
    const { metric, pinned } = options;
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
    overlay();

    const sample = selectedSample();
    if (!sample || !options.marker) return;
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
    ctx.fillStyle = pinned ? own.line : own.dot;
    ctx.strokeStyle = colours.dotEdge;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.arc(x, y, pinned ? 5 : 4.2, 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();

    const text = formatMetric(value, metric);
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

  return {
    setData(next) {
      data = { ...data, ...next };
    },
    setOptions(next) {
      options = { ...options, ...next };
    },
    draw,
    drawSoon,
    // The sample at the selected point, and its index (-1 and null without samples).
    selectedIndex,
    selectedSample,
    data: () => data,
    options: () => options,
    geometry: () => geometry,
    attach(editing) {
      layer = editing;
    },
  };
}
