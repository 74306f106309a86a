// ---------- Plot component: editing lookup-table points on the chart ----------
//
// An editing layer for plotChart: the table's points as handles that the
// pointer drags and the keys choose, move, add and remove. It changes no
// table itself: `onPoints(points, chosen)` reports the new list and
// `onChoose(index)` a newly chosen point; the owner sends them back with
// `setTable`.

// A table point's handle answers the pointer within this many CSS pixels.
const HANDLE_REACH = 10;
// Arrow keys move a chosen table point this far (Shift: ten times).
const POINT_STEP = 0.1;
const POINT_BIG_STEP = 1;
// A table never has fewer points than this.
const MIN_POINTS = 2;

// A dragged value lands on the nicest step finer than what one pixel spans,
// so a point can be put exactly where the grid says.
function snap(value, perPixel) {
  const step = niceAtLeast(perPixel);
  return Number((Math.round(value / step) * step).toPrecision(12));
}

// `area` carries the class `dragging` while a handle is held.
function plotTableEditing(chart, canvas, area, { onPoints, onChoose }) {
  let table = null; // { points, gain, scale } of the table being edited, or null
  let chosen = -1; // table point picked by pointer or keyboard
  let drag = null; // { index, pointerId, scale } while a handle is held

  // Where a table point sits in `metric`: the points give output speeds
  // with gain and multipliers without; the plot adds the sensitivity (and
  // the Y/X ratio on the Y curve).
  function pointValue([input, value], metric) {
    const output = (table.gain ? value : value * input) * table.scale;
    if (metric === METRIC.OUTPUT) return output;
    return input > 0 ? output / input : null;
  }

  // The inverse: the point's own value for a plot value at an input speed.
  function pointFrom(input, plotted) {
    const output = chart.options().metric === METRIC.OUTPUT ? plotted : plotted * input;
    const own = output / table.scale;
    return table.gain ? own : input > 0 ? own / input : 0;
  }

  function copy() {
    return table.points.map(([input, output]) => [input, output]);
  }

  function handleAt(x, y) {
    const geometry = chart.geometry();
    if (!table || !geometry) return -1;
    const { metric } = chart.options();
    let best = -1;
    let bestDistance = HANDLE_REACH;
    table.points.forEach((point, index) => {
      const value = pointValue(point, metric);
      if (value === null) return;
      const distance = Math.hypot(geometry.toX(point[0]) - x, geometry.toY(value) - y);
      if (distance <= bestDistance) {
        best = index;
        bestDistance = distance;
      }
    });
    return best;
  }

  // The point under a pointer position, snapped to what one pixel can say.
  function pointUnder(x, y) {
    const g = chart.geometry();
    const input = snap(g.fromX(x), g.inputPerPixel);
    const plotted = g.fromY(y);
    const own = pointFrom(g.fromX(x), plotted);
    const ownPerPixel = Math.abs(pointFrom(g.fromX(x), plotted + g.valuePerPixel) - own) || g.valuePerPixel;
    return [input, snap(own, ownPerPixel)];
  }

  function movePoint(index, input, output) {
    if (!table || index < 0 || index >= table.points.length) return;
    const points = copy();
    points[index] = [Math.max(0, input), Math.max(0, output)];
    onPoints(points, index);
  }

  // ----- Pointer -----

  function pointerDown(event, { x, y }) {
    const index = handleAt(x, y);
    if (index < 0) return false;
    event.preventDefault();
    canvas.focus({ preventScroll: true });
    drag = { index, pointerId: event.pointerId, scale: chart.geometry().scale };
    area.classList.add('dragging');
    onChoose(index);
    chart.drawSoon();
    return true;
  }

  function pointerMove(event, { x, y }) {
    if (!drag || event.pointerId !== drag.pointerId) return false;
    if (!table || !chart.geometry()) return true;
    const [input, output] = pointUnder(x, y);
    const current = table.points[drag.index];
    if (current && current[0] === input && current[1] === output) return true;
    movePoint(drag.index, input, output);
    chart.drawSoon();
    return true;
  }

  function pointerUp() {
    if (!drag) return false;
    drag = null;
    area.classList.remove('dragging');
    return true;
  }

  // A double click on empty plot space adds a table point there, in input order.
  function addPointAt(event) {
    const geometry = chart.geometry();
    if (!table || !geometry) return;
    const box = canvas.getBoundingClientRect();
    const x = event.clientX - box.left;
    const y = event.clientY - box.top;
    if (handleAt(x, y) >= 0) return;
    if (x < geometry.left || x > geometry.right || y < geometry.top || y > geometry.bottom) return;
    const point = pointUnder(x, y);
    const points = copy();
    let at = points.findIndex(([input]) => input > point[0]);
    if (at < 0) at = points.length;
    points.splice(at, 0, point);
    onPoints(points, at);
  }

  canvas.addEventListener('dblclick', addPointAt);

  // ----- Keys -----

  // From the keyboard a point is added after the chosen one (or the last):
  // halfway to the next point, or past the end by a tenth of the range.
  function addAfterChosen() {
    const points = copy();
    const at = chosen < 0 ? points.length - 1 : chosen;
    const [input, output] = points[at];
    const next = points[at + 1];
    const half = (a, b) => Number(((a + b) / 2).toPrecision(12));
    const point = next
      ? [half(input, next[0]), half(output, next[1])]
      : [Number((input + chart.data().range / 10).toPrecision(12)), output];
    points.splice(at + 1, 0, point);
    onPoints(points, at + 1);
  }

  function removeChosen() {
    if (chosen < 0 || table.points.length <= MIN_POINTS) return;
    const points = copy();
    points.splice(chosen, 1);
    onPoints(points, Math.min(chosen, points.length - 1));
  }

  // Keys for a chosen table point; true when the key was theirs.
  function key(event) {
    if (!table) return false;
    if (event.key === 'Enter') {
      const count = table.points.length;
      const step = event.shiftKey ? -1 : 1;
      onChoose(chosen < 0 ? (step > 0 ? 0 : count - 1) : (chosen + step + count) % count);
      return true;
    }
    if (event.key === 'Insert') {
      addAfterChosen();
      return true;
    }
    if (chosen < 0) return false;
    if (event.key === 'Delete') {
      removeChosen();
      return true;
    }
    const move = { ArrowRight: [1, 0], ArrowLeft: [-1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] }[event.key];
    if (!move) return false;
    const step = event.shiftKey ? POINT_BIG_STEP : POINT_STEP;
    const [input, output] = table.points[chosen];
    const next = (v, d) => Number((v + d * step).toPrecision(12));
    movePoint(chosen, next(input, move[0]), next(output, move[1]));
    return true;
  }

  // ----- Drawing -----

  // The handles within `range`, with their values in `metric`.
  function handles(metric, range) {
    if (!table) return [];
    const shown = [];
    table.points.forEach((point, index) => {
      const value = pointValue(point, metric);
      if (value !== null && Number.isFinite(value) && point[0] <= range) shown.push({ index, input: point[0], value });
    });
    return shown;
  }

  // Table points as square handles; the chosen one larger and filled.
  function drawHandles(ctx, colours, shown, toX, toY) {
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = colours.dotEdge;
    shown.forEach(({ index, input, value }) => {
      const isChosen = index === chosen;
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

  const layer = {
    pointerDown,
    pointerMove,
    pointerUp,
    key,
    handles,
    drawHandles,
    chosen: () => chosen,
    heldScale: () => drag?.scale ?? null,
  };
  chart.attach(layer);

  return {
    // The table being edited (null when none) and its chosen point.
    setTable(next, chosenIndex) {
      table = next;
      chosen = next ? chosenIndex : -1;
    },
  };
}
