// ---------- View: the calibration page ----------

const HOLD_HELP = 'Удерживайте пробел во время движения и отпустите в конце.';
// Focus on one of these keeps Space for the control itself.
const SPACE_KEEPERS = 'button, input, select, textarea, summary';

// Rounded for display; -0 shows as 0.
function tenth(v) {
  return Math.round(v * 10) / 10 + 0;
}

// Rounded up to 0.1, immune to 1.2 * 10 landing a hair above 12.
function tenthUp(v) {
  return Math.ceil(Number((v * 10).toPrecision(12))) / 10 + 0;
}

function calibrationView() {
  const el = lookup({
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
    passTrace: 'passTrace',
    passAngle: 'passAngle',
    calRefusal: 'calRefusal',
    refusalText: 'refusalText',
    refusalSwitch: 'refusalSwitch',
    refusalSwitchText: 'refusalSwitchText',
  });
  el.drawing = document.querySelector('#page-cal canvas.mouse-drawing');
  let recordShows = ''; // what the record button's content was last built for
  let redrawPending = false;

  // ----- Rendering -----

  function renderSource(info) {
    const shown = Boolean(info && (info.needed || info.enabled));
    el.sourceBox.hidden = !shown;
    if (!shown) return;
    el.sourceHelp.textContent =
      (info.enabled ? 'Драйвер передаёт исходные отсчёты. ' : 'Для этой кривой нужны исходные отсчёты. ') +
      (info.shared ? 'Область действия — устройства с настройками по умолчанию.' : 'Настройка относится к измеренной мыши.');
    if (store.get().origin !== 'rawMode') el.rawMode.textContent = info.enabled ? 'Отключить исходные отсчёты' : 'Включить исходные отсчёты';
  }

  // The switch's write shows its progress on the switch, as the editor's apply does.
  function renderRawWorking({ origin }) {
    const working = origin === 'rawMode';
    el.rawMode.classList.toggle('working', working);
    if (working) {
      el.rawMode.setAttribute('aria-busy', 'true');
      el.rawMode.textContent = 'Запись…';
    } else {
      el.rawMode.removeAttribute('aria-busy');
      renderSource(store.get().cal.sourceInfo);
    }
  }

  function renderRecord(state, complete) {
    const { holding, ending } = state.cal;
    el.record.disabled = complete || !state.live || ending;
    el.record.classList.toggle('recording', holding);
    const shows = holding ? 'holding' : 'idle';
    if (shows === recordShows) return;
    recordShows = shows;
    el.record.replaceChildren(icon(holding ? 'radio' : 'mouse'), holding ? 'Идёт запись…' : 'Удерживать для замера');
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

  // The live stroke's angle while held, the last stroke's after it.
  function renderPass({ cal }) {
    const { pass, holding } = cal;
    el.passAngle.hidden = !pass;
    if (pass) {
      el.passAngle.textContent =
        pass.angle == null
          ? holding
            ? 'Ждём движения…'
            : 'Движения не было'
          : `${holding ? 'Угол сейчас' : 'Угол прохода'}: ${degree(tenth(pass.angle))}`;
    }
  }

  // A refusal for another driver profile names the mouse and the profile
  // it uses, and offers that profile to the editor.
  function renderRefusal({ cal, live, slot, busy }) {
    const refusal = cal.refusal;
    const profile = refusal && live ? live.profiles[refusal.profile] : null;
    el.calRefusal.hidden = !profile || !cal.error;
    if (el.calRefusal.hidden) return;
    const mouse = shownText(refusal.name) || shownText(refusal.id);
    const current = live.profiles[slot] ? shownText(live.profiles[slot].name) : '';
    el.refusalText.textContent =
      `${mouse ? `Мышь «${mouse}»` : 'Эта мышь'} работает с профилем драйвера «${shownText(profile.name)}»` +
      (current ? `, а в редакторе выбран «${current}».` : '.');
    el.refusalSwitchText.textContent = `Выбрать «${shownText(profile.name)}» в редакторе`;
    el.refusalSwitch.disabled = cal.holding || cal.ending || busy;
  }

  function render(state) {
    const { series, sourceInfo, error } = state.cal;
    const { angles, correction, spread } = series;
    const n = angles.length;
    const complete = n >= PASSES;
    const right = n % 2 === 0;
    el.calError.textContent = error;
    el.calError.hidden = !error;
    renderSource(sourceInfo);
    el.calStep.textContent = complete ? `${PASSES}/${PASSES}` : `${n + 1}/${PASSES}`;
    el.strokeTitle.textContent = complete ? 'Серия завершена' : `Проведите мышью ${right ? 'вправо' : 'влево'}`;
    el.strokeHelp.textContent = complete ? 'Перенесите результат в редактор и примените его к профилю.' : HOLD_HELP;
    el.direction.textContent = complete ? 'Серия завершена' : right ? 'Вправо →' : '← Влево';
    renderRecord(state, complete);
    renderSamples(angles);
    el.calAngle.textContent = correction == null ? '—' : degree(correction);
    el.calNote.textContent =
      complete && spread != null
        ? `Отклонение четырёх ближайших проходов от медианы в пределах ${degree(tenthUp(spread))}.`
        : 'Результат появится после пяти проходов.';
    el.useAngle.disabled = !complete || correction == null;
    renderPass(state);
    renderRefusal(state);
    drawSoon();
  }

  // Several renders in one frame draw once.
  function drawSoon() {
    if (redrawPending) return;
    redrawPending = true;
    requestAnimationFrame(() => {
      redrawPending = false;
      draw();
    });
  }

  function draw() {
    if (el.drawing) drawMouse(el.drawing, store.get().cal.series);
    drawPassTrace(el.passTrace, store.get().cal.pass?.trace);
  }

  function focusRecord() {
    el.record.focus({ preventScroll: true });
  }

  // ----- Passes -----

  function finishHold() {
    // Disabling the focused button while the result is pending drops the
    // focus; a keyboard user gets it back afterwards.
    const hadFocus = document.activeElement === el.record;
    actions.finishHold().then((current) => {
      if (!current || !hadFocus || el.record.disabled || el.record.contains(document.activeElement)) return;
      const away = document.activeElement;
      if (!away || away === document.body) focusRecord();
    });
  }

  function isSpace(event) {
    return event.code === 'Space' || event.key === ' ';
  }

  function spaceDown(event) {
    const { page, dialog } = store.get();
    if (!isSpace(event) || page !== 'cal' || dialog) return;
    const focused = document.activeElement;
    if (focused && focused !== el.record && focused.matches?.(SPACE_KEEPERS)) return;
    event.preventDefault();
    if (!event.repeat) actions.beginHold();
  }

  function spaceUp(event) {
    if (!isSpace(event) || !store.get().cal.holding) return;
    event.preventDefault();
    finishHold();
  }

  function pointerDown(event) {
    if (event.button !== 0 || !event.isPrimary) return;
    event.preventDefault();
    if (!calCanBegin(store.get())) return;
    // The release ends the pass wherever the pointer has gone by then.
    el.record.setPointerCapture(event.pointerId);
    actions.beginHold();
  }

  el.record.addEventListener('pointerdown', pointerDown);
  el.record.addEventListener('pointerup', () => {
    if (store.get().cal.holding) finishHold();
  });
  el.record.addEventListener('pointercancel', actions.cancelHold);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') actions.cancelHold();
    else spaceDown(event);
  });
  document.addEventListener('keyup', spaceUp);
  // Another window in front: the stroke is no longer ours to measure.
  window.addEventListener('blur', actions.cancelHold);
  el.restartCal.addEventListener('click', () =>
    actions.restartCalibration().then((restarted) => {
      if (restarted) focusRecord();
    }),
  );
  el.useAngle.addEventListener('click', actions.useAngle);
  el.rawMode.addEventListener('click', actions.askRawMode);
  el.refusalSwitch.addEventListener('click', actions.switchToRefusedProfile);
  if (el.drawing) watchCanvasSize([el.drawing, el.passTrace], draw);

  store.subscribe(['cal', 'live', 'slot', 'busy'], render);
  store.subscribe(['origin'], renderRawWorking);
  store.subscribe(['focus'], ({ focus }) => {
    if (focus.where === 'record') requestAnimationFrame(focusRecord);
  });
  store.subscribe(['dark', 'redraw'], draw);
  store.subscribe(['page'], () => requestAnimationFrame(draw));
  render(store.get());
}

VIEWS.push(calibrationView);
