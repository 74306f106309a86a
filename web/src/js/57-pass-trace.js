// ---------- Pass-trace component: the stroke being recorded, over the stage ----------

// The trace starts at the mouse drawing's centre (the large drawing's, at
// 0.49 of the height) and keeps one scale for both axes, so the angle seen
// is the angle measured.
const TRACE_REACH = { x: 0.44, y: 0.4 }; // share of the canvas the stroke may fill
const TRACE_MAX_SCALE = 2; // px per count, so a short stroke is not blown up

// `points` are [x, y] running sums in counts (y down); nothing is drawn
// without them.
function drawPassTrace(canvas, points) {
  const surface = canvasContext(canvas);
  if (!surface || !points?.length) return;
  const { ctx, width, height } = surface;
  const reachX = Math.max(1, ...points.map(([x]) => Math.abs(x)));
  const reachY = Math.max(1, ...points.map(([, y]) => Math.abs(y)));
  const scale = Math.min(TRACE_MAX_SCALE, (width * TRACE_REACH.x) / reachX, (height * TRACE_REACH.y) / reachY);
  const cx = width / 2;
  const cy = height * 0.49;
  const at = ([x, y]) => [cx + x * scale, cy + y * scale];
  const colour = css('--primary');

  // The net motion, whose angle the pass reports.
  const [ex, ey] = at(points.at(-1));
  ctx.setLineDash([5, 4]);
  ctx.lineWidth = 1.2;
  ctx.strokeStyle = colour;
  ctx.beginPath();
  ctx.moveTo(cx, cy);
  ctx.lineTo(ex, ey);
  ctx.stroke();
  ctx.setLineDash([]);

  ctx.lineWidth = 2.6;
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.beginPath();
  ctx.moveTo(cx, cy);
  for (const point of points) ctx.lineTo(...at(point));
  ctx.stroke();

  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.arc(ex, ey, 4, 0, Math.PI * 2);
  ctx.fill();
}
