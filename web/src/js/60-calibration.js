// ---------- Calibration ----------

// Passes in a series; they alternate right, left, right …
const PASSES = 5;
const PASS_CANCELLED = 'Проход прерван. Повторите движение.';
const HOLD_HELP = 'Удерживайте пробел во время движения и отпустите в конце.';
// Focus on one of these keeps Space for the control itself.
const SPACE_KEEPERS = 'button, input, select, textarea, summary';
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

// Rounded for display; -0 shows as 0.
function tenth(v) {
  return Math.round(v * 10) / 10 + 0;
}

// Rounded up to 0.1, immune to 1.2 * 10 landing a hair above 12.
function tenthUp(v) {
  return Math.ceil(Number((v * 10).toPrecision(12))) / 10 + 0;
}

const calibration = (() => {
  const state = {
    cal: emptySeries(), // the last series the native side reported
    sourceInfo: null, // the measured mouse's raw-count state, dropped by every adoption
    holding: false, // a pass is being recorded
    ending: false, // waiting for the pass's result
    calToken: 0, // replies of an older pass are dropped
    sourceRev: 0, // raw-count replies from before an adoption or a switch are dropped
    redrawPending: false,
  };
  let el = null;
  let recordShows = ''; // what the record button's content was last built for

  function emptySeries() {
    return { angles: [], correction: null, spread: null };
  }

  function done() {
    return state.cal.angles.length >= PASSES;
  }

  function showError(text) {
    el.calError.textContent = text;
    el.calError.hidden = !text;
  }

  // Every adoption starts a new series; the native side has dropped its own,
  // so replies still on their way belong to nothing.
  function reset() {
    state.calToken += 1;
    state.sourceRev += 1;
    state.holding = false;
    state.ending = false;
    showError('');
    state.sourceInfo = null;
    state.cal = emptySeries();
    render();
  }

  // ----- Rendering -----

  function renderSource() {
    const info = state.sourceInfo;
    const shown = Boolean(info && (info.needed || info.enabled));
    el.sourceBox.hidden = !shown;
    if (!shown) return;
    el.sourceHelp.textContent =
      (info.enabled ? 'Драйвер передаёт исходные отсчёты. ' : 'Для этой кривой нужны исходные отсчёты. ') +
      (info.shared ? 'Область действия — устройства с настройками по умолчанию.' : 'Настройка относится к измеренной мыши.');
    el.rawMode.textContent = info.enabled ? 'Отключить исходные отсчёты' : 'Включить исходные отсчёты';
  }

  function renderRecord(complete) {
    el.record.disabled = complete || !driverState.live() || state.ending;
    el.record.classList.toggle('recording', state.holding);
    const shows = state.holding ? 'holding' : 'idle';
    if (shows === recordShows) return;
    recordShows = shows;
    el.record.replaceChildren(
      icon(state.holding ? 'radio' : 'mouse'),
      state.holding ? 'Идёт запись…' : 'Удерживать для замера',
    );
  }

  function renderSamples(angles) {
    const rows = [];
    for (let i = 0; i < PASSES; i += 1) {
      const accepted = i < angles.length;
      const row = element('li', accepted ? 'sample done' : 'sample');
      const label = element('span', 'sample-label');
      label.append(icon(accepted ? 'circle-check' : 'circle'), `Проход ${i + 1} · ${i % 2 === 0 ? 'вправо' : 'влево'}`);
      row.append(label, element('span', 'sample-angle', accepted ? degree(tenth(angles[i])) : '—'));
      rows.push(row);
    }
    el.sampleList.replaceChildren(...rows);
  }

  function render() {
    if (!el) return;
    const { angles, correction, spread } = state.cal;
    const n = angles.length;
    const complete = n >= PASSES;
    const right = n % 2 === 0;
    renderSource();
    el.calStep.textContent = complete ? `${PASSES}/${PASSES}` : `${n + 1}/${PASSES}`;
    el.strokeTitle.textContent = complete ? 'Серия завершена' : `Проведите мышью ${right ? 'вправо' : 'влево'}`;
    el.strokeHelp.textContent = complete ? 'Перенесите результат в редактор и примените его к профилю.' : HOLD_HELP;
    el.direction.textContent = complete ? 'Серия завершена' : right ? 'Вправо →' : '← Влево';
    renderRecord(complete);
    renderSamples(angles);
    el.calAngle.textContent = correction == null ? '—' : degree(correction);
    el.calNote.textContent =
      complete && spread != null
        ? `Отклонение четырёх ближайших проходов от медианы в пределах ${degree(tenthUp(spread))}.`
        : 'Результат появится после пяти проходов.';
    el.useAngle.disabled = !complete || correction == null;
    scheduleRedraw();
  }

  // Several renders in one frame draw once.
  function scheduleRedraw() {
    if (state.redrawPending) return;
    state.redrawPending = true;
    requestAnimationFrame(() => {
      state.redrawPending = false;
      frame.redraw();
    });
  }

  // ----- Passes -----

  // Not tied to the pass: the next pass may well start before the answer.
  function fetchSource() {
    const rev = state.sourceRev;
    call('cal_source').then(
      (info) => {
        if (rev !== state.sourceRev) return;
        state.sourceInfo = info ?? null;
        renderSource();
      },
      (err) => {
        if (rev === state.sourceRev) showError(err.message);
      },
    );
  }

  function canBegin() {
    if (frame.currentPage() !== 'cal' || state.holding || state.ending || done()) return false;
    return Boolean(driverState.live()) && !frame.modalOpen() && !frame.isBusy();
  }

  function beginHold() {
    if (!canBegin()) return;
    state.holding = true;
    state.calToken += 1;
    const token = state.calToken;
    showError('');
    render();
    call('cal_start', { slot: driverState.slot() }).catch((err) => {
      if (token !== state.calToken) return;
      state.holding = false;
      showError(err.message);
      render();
    });
  }

  function finishHold() {
    if (!state.holding) return;
    state.holding = false;
    state.ending = true;
    const token = state.calToken;
    // Disabling the focused button while the result is pending drops the
    // focus; a keyboard user gets it back afterwards.
    const hadFocus = document.activeElement === el.record;
    render();
    call('cal_end')
      .then(
        (series) => {
          if (token === state.calToken) state.cal = series;
        },
        (err) => {
          if (token === state.calToken) showError(err.message);
        },
      )
      .then(() => {
        // A newer pass owns `ending` now.
        if (token !== state.calToken) return;
        state.ending = false;
        render();
        fetchSource();
        if (hadFocus && !el.record.disabled && !el.record.contains(document.activeElement)) {
          const away = document.activeElement;
          if (!away || away === document.body) focusRecord();
        }
      });
  }

  function cancelHold() {
    if (!state.holding && !state.ending) return;
    state.holding = false;
    state.ending = false;
    state.calToken += 1;
    call('cal_cancel').catch(() => {});
    showError(PASS_CANCELLED);
    render();
  }

  function restart() {
    cancelHold();
    call('cal_reset').then(
      () => {
        state.cal = emptySeries();
        showError('');
        render();
        focusRecord();
      },
      (err) => showError(err.message),
    );
  }

  function useAngle() {
    const { correction } = state.cal;
    if (correction == null) return;
    editor.setRotation(correction);
    frame.setPage('curve');
    message('Угол перенесён в редактор. Для записи нажмите «Применить».');
  }

  // ----- Raw counts of the measured mouse -----

  function askRawMode() {
    const info = state.sourceInfo;
    if (!info || frame.isBusy() || state.holding || state.ending) return;
    const enabled = !info.enabled;
    frame.confirmAction(
      enabled ? 'Включить исходные отсчёты?' : 'Отключить исходные отсчёты?',
      (info.shared ? 'Для устройств с настройками по умолчанию' : 'Для выбранного устройства') +
        ' изменится передача исходных координат в Windows Raw Input. Серия измерений начнётся заново.',
      enabled ? 'Включить' : 'Отключить',
      () => switchRawMode(enabled),
    );
  }

  function switchRawMode(enabled) {
    if (frame.isBusy() || state.holding || state.ending) return;
    frame.lock(true);
    call('raw_mode', { enabled })
      .then(
        (data) => {
          driverState.replace(data);
          state.calToken += 1;
          state.sourceRev += 1;
          state.cal = emptySeries();
          showError('');
          fetchSource();
          render();
          message(enabled ? 'Исходные отсчёты включены' : 'Исходные отсчёты отключены');
        },
        (err) => showError(err.message),
      )
      .finally(() => frame.lock(false));
  }

  // ----- Input -----

  function isSpace(event) {
    return event.code === 'Space' || event.key === ' ';
  }

  function spaceDown(event) {
    if (!isSpace(event) || frame.currentPage() !== 'cal' || frame.modalOpen()) return;
    const focused = document.activeElement;
    if (focused && focused !== el.record && focused.matches?.(SPACE_KEEPERS)) return;
    event.preventDefault();
    if (!event.repeat) beginHold();
  }

  function spaceUp(event) {
    if (!isSpace(event) || !state.holding) return;
    event.preventDefault();
    finishHold();
  }

  function pointerDown(event) {
    if (event.button !== 0 || !event.isPrimary) return;
    event.preventDefault();
    if (!canBegin()) return;
    // The release ends the pass wherever the pointer has gone by then.
    el.record.setPointerCapture(event.pointerId);
    beginHold();
  }

  function focusRecord() {
    el.record.focus({ preventScroll: true });
  }

  // ----- The mouse drawing -----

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

  // The large drawing follows the series: turned by the last accepted angle,
  // then by the correction once there is one; its arrow shows the direction.
  function drawMouse(canvas) {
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
    const { angles, correction } = state.cal;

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

  function bind() {
    el = lookup({
      direction: 'direction',
      calStep: 'calStep',
      strokeTitle: 'strokeTitle',
      strokeHelp: 'strokeHelp',
      record: 'record',
      restartCal: 'restartCal',
      calError: 'calError',
      sampleList: 'sampleList',
      calAngle: 'calAngle',
      calNote: 'calNote',
      useAngle: 'useAngle',
      sourceBox: 'sourceBox',
      sourceHelp: 'sourceHelp',
      rawMode: 'rawMode',
    });
    el.record.addEventListener('pointerdown', pointerDown);
    el.record.addEventListener('pointerup', finishHold);
    el.record.addEventListener('pointercancel', cancelHold);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') cancelHold();
      else spaceDown(event);
    });
    document.addEventListener('keyup', spaceUp);
    // Another window in front: the stroke is no longer ours to measure.
    window.addEventListener('blur', cancelHold);
    el.restartCal.addEventListener('click', restart);
    el.useAngle.addEventListener('click', useAngle);
    el.rawMode.addEventListener('click', askRawMode);
    render();
  }

  return { bind, render, reset, cancelHold, focusRecord, drawMouse };
})();
