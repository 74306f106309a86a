// ---------- Spark component: a preset's small preview curve ----------

const SPARK_GRID = { dark: '#ffffff20', light: '#55457728' };

// `values` are the preview's output speeds; `tone` the colour token of its line.
function drawSpark(canvas, values, tone) {
  if (!values?.length) return;
  const surface = canvasContext(canvas);
  if (!surface) return;
  const { ctx, width, height } = surface;
  const ymax = Math.max(2, ...values);
  const dark = document.documentElement.dataset.theme === 'dark';

  ctx.lineWidth = 0.7;
  ctx.strokeStyle = dark ? SPARK_GRID.dark : SPARK_GRID.light;
  ctx.beginPath();
  for (let i = 1; i <= 4; i++) {
    const x = (width * i) / 5;
    ctx.moveTo(x, 8);
    ctx.lineTo(x, height - 8);
  }
  for (let i = 1; i <= 2; i++) {
    const y = (height * i) / 3;
    ctx.moveTo(8, y);
    ctx.lineTo(width - 8, y);
  }
  ctx.stroke();

  ctx.lineWidth = 2.8;
  ctx.lineJoin = 'round';
  ctx.strokeStyle = css(tone);
  ctx.beginPath();
  const last = Math.max(values.length - 1, 1);
  values.forEach((value, i) => {
    const x = 10 + ((width - 20) * i) / last;
    const y = height - 12 - (value / ymax) * (height - 22);
    if (i === 0) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
  });
  ctx.stroke();
}

