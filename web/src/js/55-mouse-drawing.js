// ---------- Mouse drawing component: the mouse seen from above ----------

const DEG = Math.PI / 180;

// Drawing of the mouse seen from above, per theme.
const MOUSE_INK = { dark: '#96ceba', light: '#487969' };
const MOUSE_GRID = { dark: '#65957e50', light: '#a2cbb664' };
const MOUSE_AXES = { dark: '#88bda4', light: '#80aa96' };
const MOUSE_BODY = {
  dark: ['#456c5c', '#2d5244', '#436954'],
  light: ['#f1faf3', '#d6ecdf', '#b8d7c6'],
};
const MOUSE_WHEEL = { dark: '#9cc1ac', light: '#8cb6a1' };
const MOUSE_SENSOR_RING = { dark: '#a1cfb781', light: '#739f8999' };
const GRID_STEP = 16;
// The small drawing on the editor's teaser is always turned by this much.
const TEASER_TURN = 17;
// Centre height, as a share of the canvas height, and the drawing's extent
// in its own units (the scale fits it into the canvas).
const MOUSE_VARIANTS = {
  large: { centreY: 0.49, width: 270, height: 165 },
  small: { centreY: 0.52, width: 167, height: 138 },
};

function strokePath(ctx, points) {
  ctx.beginPath();
  ctx.moveTo(points[0], points[1]);
  for (let i = 2; i < points.length; i += 2) ctx.lineTo(points[i], points[i + 1]);
  ctx.stroke();
}

function drawGrid(ctx, width, height, cx, cy, colour) {
  ctx.strokeStyle = colour;
  ctx.lineWidth = 0.7;
  ctx.beginPath();
  for (let x = cx % GRID_STEP; x <= width; x += GRID_STEP) {
    ctx.moveTo(x, 0);
    ctx.lineTo(x, height);
  }
  for (let y = cy % GRID_STEP; y <= height; y += GRID_STEP) {
    ctx.moveTo(0, y);
    ctx.lineTo(width, y);
  }
  ctx.stroke();
}

function drawBody(ctx, theme, ink) {
  ctx.setLineDash([]);
  ctx.beginPath();
  ctx.moveTo(0, -46);
  ctx.bezierCurveTo(20, -46, 27, -32, 27, -12);
  ctx.bezierCurveTo(27, 4, 32, 14, 30, 27);
  ctx.bezierCurveTo(28, 47, 14, 51, -1, 51);
  ctx.bezierCurveTo(-19, 51, -30, 42, -30, 25);
  ctx.bezierCurveTo(-31, 11, -26, 1, -26, -13);
  ctx.bezierCurveTo(-26, -32, -20, -46, 0, -46);
  ctx.closePath();
  const fill = ctx.createLinearGradient(-30, -25, 26, 28);
  const [from, middle, to] = MOUSE_BODY[theme];
  fill.addColorStop(0, from);
  fill.addColorStop(0.52, middle);
  fill.addColorStop(1, to);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.strokeStyle = ink;
  ctx.lineWidth = 1.65;
  ctx.stroke();

  // Button seam and divide.
  ctx.lineWidth = 0.95;
  ctx.beginPath();
  ctx.moveTo(-26, -6);
  ctx.bezierCurveTo(-13, -3, 13, -3, 27, -6);
  ctx.moveTo(0, -45);
  ctx.lineTo(0, -30);
  ctx.moveTo(0, -14);
  ctx.lineTo(0, -5);
  ctx.stroke();

  // Wheel with its ridges.
  ctx.beginPath();
  ctx.roundRect(-3.7, -32, 7.4, 17, 3.7);
  ctx.fillStyle = MOUSE_WHEEL[theme];
  ctx.fill();
  ctx.stroke();
  ctx.beginPath();
  for (const y of [-29, -26, -23, -20]) {
    ctx.moveTo(-2, y);
    ctx.lineTo(2, y);
  }
  ctx.stroke();

  // Sensor.
  ctx.beginPath();
  ctx.arc(0, 11, 3.4, 0, 2 * Math.PI);
  ctx.fillStyle = ink;
  ctx.fill();
  ctx.beginPath();
  ctx.arc(0, 11, 6.6, 0, 2 * Math.PI);
  ctx.strokeStyle = MOUSE_SENSOR_RING[theme];
  ctx.stroke();
}

// The large drawing follows `series`: turned by the last accepted angle,
// then by the correction once there is one; its arrow shows the direction.
// The small one (the editor's teaser) is always turned the same.
function drawMouse(canvas, series = emptySeries()) {
  const surface = canvasContext(canvas);
  if (!surface) return;
  const { ctx, width, height } = surface;
  const large = canvas.classList.contains('large');
  const variant = MOUSE_VARIANTS[large ? 'large' : 'small'];
  const theme = document.documentElement.dataset.theme === 'dark' ? 'dark' : 'light';
  const ink = MOUSE_INK[theme];
  const grid = MOUSE_GRID[theme];
  const cx = width / 2;
  const cy = height * variant.centreY;
  const { angles, correction } = series;

  ctx.save();
  drawGrid(ctx, width, height, cx, cy, grid);
  ctx.translate(cx, cy);
  const scale = Math.min(width / variant.width, height / variant.height);
  ctx.scale(scale, scale);

  ctx.strokeStyle = MOUSE_AXES[theme];
  ctx.lineWidth = 0.85;
  ctx.setLineDash([3, 4]);
  strokePath(ctx, [-180, 0, 180, 0]);
  strokePath(ctx, [0, -120, 0, 120]);
  ctx.setLineDash([]);
  ctx.strokeStyle = grid;
  for (const radius of [43, 58]) {
    ctx.beginPath();
    ctx.arc(0, 0, radius, 0, 2 * Math.PI);
    ctx.stroke();
  }

  let turn = TEASER_TURN;
  if (large) turn = correction != null ? -correction : (angles.at(-1) ?? 0);
  ctx.save();
  ctx.rotate(turn * DEG);
  ctx.strokeStyle = ink;
  ctx.lineWidth = 1.1;
  ctx.setLineDash([4, 3]);
  strokePath(ctx, [-88, 0, 88, 0]);
  strokePath(ctx, [0, -71, 0, 69]);
  drawBody(ctx, theme, ink);
  ctx.restore();

  ctx.strokeStyle = ink;
  ctx.lineWidth = 1.3;
  ctx.setLineDash([]);
  if (large) {
    if (angles.length % 2 === 1) ctx.scale(-1, 1);
    strokePath(ctx, [44, 2, 92, 2]);
    strokePath(ctx, [86, -3, 92, 2, 86, 7]);
  } else {
    for (const [x, y] of [
      [-54, -44],
      [57, 38],
    ]) {
      strokePath(ctx, [x - 3, y, x + 3, y]);
      strokePath(ctx, [x, y - 3, x, y + 3]);
    }
  }
  ctx.restore();
}

