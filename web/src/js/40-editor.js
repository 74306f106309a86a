// ---------- Curve editor ----------

// Fields per mode, before the limits that the classic and power modes add.
const MODE_KEYS = {
  [MODE.CLASSIC]: ['acceleration', 'offset', 'exponent'],
  [MODE.JUMP]: ['cap_in', 'cap_out', 'smooth'],
  [MODE.NATURAL]: ['decay', 'limit', 'offset'],
  [MODE.SYNCHRONOUS]: ['gamma', 'motivity', 'sync', 'smooth'],
  [MODE.POWER]: ['scale', 'power', 'output_offset'],
};

// The curve parameters' number boxes.
const AXIS_FIELDS = {
  offset: { caption: 'Входное смещение, отсч./мс', min: 0 },
  output_offset: { caption: 'Выходное смещение', min: 0 },
  acceleration: { caption: 'Ускорение', min: 0 },
  decay: { caption: 'Скорость затухания', min: 0 },
  gamma: { caption: 'Гамма', min: 0 },
  motivity: { caption: 'Диапазон чувствительности', min: 1 },
  exponent: { caption: 'Показатель степени', min: 1 },
  scale: { caption: 'Масштаб', min: 0 },
  power: { caption: 'Показатель степени', min: 0 },
  limit: { caption: 'Предельный множитель', min: 0 },
  sync: { caption: 'Скорость синхронизации, отсч./мс', min: 0 },
  smooth: { caption: 'Сглаживание', min: 0, max: 1 },
  cap_in: { caption: 'Входной предел, отсч./мс', min: 0 },
  cap_out: { caption: 'Выходной предел, ×', min: 0 },
};

const LIMIT_NAMES = ['По двум пределам', 'По входу', 'По выходу'];

// The edit's own fields: number box and, for two of them, a linked slider.
const DRAFT_FIELDS = [
  { key: 'sensitivity', box: 'sense', slider: 'senseRange' },
  { key: 'ratio', box: 'ratio', slider: 'ratioRange' },
  { key: 'rotation', box: 'rotation' },
  { key: 'snap', box: 'snap' },
];

const DEFAULT_POINTS = [
  [1, 1],
  [10, 10],
  [40, 60],
];

// The editor asks for a plot this long after the last edit.
const CURVE_PAUSE_MS = 24;

function isLinear(record) {
  return record.mode === MODE.CLASSIC && record.exponent === 2;
}

function displayMode(record) {
  return isLinear(record) ? 'Линейный' : MODE_NAMES[record.mode];
}

const editor = (() => {
  const state = {
    baseline: null, // edit of the current driver profile as last adopted
    draft: null, // the editor's working copy
    axis: 'x',
    fault: '', // current editor fault; blocks apply and save
    invalid: new Map(), // field key → message, in the order rejected
    snapRevision: 0,
    curveTimer: 0,
    labelBusy: false, // whether the apply button says a write is under way
  };
  let el = null;

  // The record being edited: x while both axes share one curve.
  function currentAxis() {
    return state.draft.whole ? state.draft.x : state.draft[state.axis];
  }

  function isDirty() {
    const { draft, baseline, invalid } = state;
    return draft != null && (invalid.size > 0 || JSON.stringify(draft) !== JSON.stringify(baseline));
  }

  function rejected() {
    return state.fault !== '' || state.invalid.size > 0;
  }

  // ----- Adoption -----

  function adopt(edit) {
    state.axis = 'x';
    state.invalid.clear();
    state.fault = '';
    fillSlots();
    state.baseline = clone(edit);
    state.draft = clone(edit);
    render();
  }

  // Start-up without a state document: only the fault shows.
  function fail(text) {
    state.fault = text;
    plot.setBusy(false);
    showFault();
    renderButtons();
  }

  // The driver-profile chooser.
  function fillSlots() {
    const live = driverState.live();
    el.slotSelect.replaceChildren(
      ...live.profiles.map((profile, index) => {
        const option = element('option', null, profile.name);
        option.value = String(index);
        return option;
      }),
    );
    el.slotSelect.value = String(driverState.slot());
    el.slotWrap.hidden = live.profiles.length <= 1;
  }

  // ----- Fault display and head buttons -----

  function showFault() {
    el.editError.textContent = state.fault;
    el.editError.hidden = !state.fault;
    el.plotError.textContent = 'Проверьте параметры кривой';
    el.plotError.hidden = !state.fault;
  }

  function renderButtons() {
    const live = driverState.live();
    const ready = driverState.ready();
    const busy = frame.isBusy();
    const dirty = isDirty();
    el.dirtyDot.hidden = !dirty;
    if (busy !== state.labelBusy) {
      state.labelBusy = busy;
      el.applyBtn.replaceChildren(icon('check'), busy ? 'Запись…' : 'Применить');
    }
    el.applyBtn.disabled = !ready || busy || rejected() || (!dirty && live?.active === true);
    el.applyBtn.title = ready
      ? 'Записать в драйвер и проверить результат'
      : 'Для применения нужен драйвер Glissor 1.7.0';
    el.undoBtn.hidden = live?.undo !== true;
    el.undoBtn.disabled = busy;
    el.saveBtn.disabled = rejected() || busy;
  }

  // ----- Fields -----

  // The editor's fields follow the draft; without a draft only the fault
  // display and the head buttons follow the state.
  function render() {
    const { draft } = state;
    if (!draft) {
      showFault();
      renderButtons();
      return;
    }
    const record = currentAxis();
    el.modeSelect.value = isLinear(record) ? 'linear' : String(record.mode);
    for (const { key, box } of DRAFT_FIELDS) {
      if (!state.invalid.has(key)) el[box].value = String(draft[key]);
    }
    setSlider(el.senseRange, draft.sensitivity);
    setSlider(el.ratioRange, draft.ratio);
    el.axes.value = draft.whole ? 'whole' : 'separate';
    el.axisPicker.hidden = draft.whole;
    for (const choice of el.axisChoices) choice.classList.toggle('on', choice.dataset.axis === state.axis);
    el.gain.setAttribute('aria-checked', String(record.gain));
    el.gain.disabled = record.mode === MODE.NONE;
    el.gainHint.textContent = gainHint(record);
    modeFields();
    changed();
  }

  function gainHint(record) {
    if (record.mode !== MODE.LUT) return 'Ускорение по приросту скорости';
    return record.gain ? 'Точки задают выходную скорость' : 'Точки задают чувствительность';
  }

  // The browser clamps a slider to its range and step; --fill shows that
  // clamped position while the number box keeps the exact value.
  function setSlider(slider, value) {
    slider.value = String(value);
    const min = Number(slider.min);
    const max = Number(slider.max);
    const fill = (100 * (slider.valueAsNumber - min)) / (max - min);
    slider.style.setProperty('--fill', `${fill}%`);
  }

  function caption(input, key) {
    const aria = input.getAttribute('aria-label');
    if (aria) return aria;
    const first = input.labels?.[0]?.firstElementChild?.textContent;
    return first || key;
  }

  // A rejected value is remembered under its key; the draft keeps its last good value.
  function fieldInput(input, key, store) {
    const value = input.valueAsNumber;
    if (!Number.isFinite(value) || !input.checkValidity()) {
      state.invalid.set(key, `Проверьте поле «${caption(input, key)}».`);
    } else {
      state.invalid.delete(key);
      store(value);
    }
    changed();
  }

  function bindDraftField({ key, box, slider }) {
    const input = el[box];
    input.addEventListener('input', () => {
      if (!state.draft) return;
      fieldInput(input, key, (value) => {
        state.draft[key] = value;
        if (slider) setSlider(el[slider], value);
      });
    });
    if (!slider) return;
    const range = el[slider];
    range.addEventListener('input', () => {
      if (!state.draft) return;
      state.invalid.delete(key);
      state.draft[key] = range.valueAsNumber;
      input.value = range.value;
      setSlider(range, range.valueAsNumber);
      changed();
    });
  }

  function clearAxisErrors() {
    for (const key of [...state.invalid.keys()]) {
      if (key.startsWith('axis-') || key === 'lut') state.invalid.delete(key);
    }
  }

  function chooseMode(value) {
    if (!state.draft) return;
    const record = currentAxis();
    if (value === 'linear') {
      record.mode = MODE.CLASSIC;
      record.exponent = 2;
    } else {
      record.mode = Number(value);
      if (record.mode === MODE.CLASSIC && record.exponent === 2) record.exponent = 2.5;
    }
    if (record.mode === MODE.LUT && record.points.length < 2) record.points = clone(DEFAULT_POINTS);
    clearAxisErrors();
    render();
  }

  function chooseAxes(value) {
    if (!state.draft) return;
    state.draft.whole = value === 'whole';
    state.axis = 'x';
    clearAxisErrors();
    render();
  }

  // Shared by the axis picker and the plot legend.
  function chooseAxis(next) {
    if (!state.draft || next === state.axis) return;
    if (state.invalid.size > 0) {
      message('Проверьте значения полей перед сменой оси.');
      return;
    }
    state.axis = next;
    if (!state.draft.whole) render();
    plot.render();
  }

  function flipGain() {
    if (!state.draft) return;
    const record = currentAxis();
    record.gain = !record.gain;
    render();
  }

  function modeFields() {
    el.modeFields.replaceChildren();
    const record = currentAxis();
    if (record.mode === MODE.CLASSIC || record.mode === MODE.POWER) el.modeFields.append(limitSelect(record));
    if (record.mode === MODE.LUT) {
      el.modeFields.append(lutField(record));
      return;
    }
    for (const key of modeKeys(record)) el.modeFields.append(numberField(record, key));
  }

  function modeKeys(record) {
    const keys = [...(MODE_KEYS[record.mode] ?? [])];
    if (isLinear(record)) keys.splice(keys.indexOf('exponent'), 1);
    if (record.mode === MODE.CLASSIC || record.mode === MODE.POWER) {
      if (record.cap_mode !== 2) keys.push('cap_in');
      if (record.cap_mode !== 1) keys.push('cap_out');
    }
    return keys;
  }

  function limitSelect(record) {
    const field = element('label', 'field');
    const select = element('select');
    select.id = 'capMode';
    LIMIT_NAMES.forEach((name, code) => {
      const option = element('option', null, name);
      option.value = String(code);
      select.append(option);
    });
    select.value = String(record.cap_mode);
    select.addEventListener('change', () => {
      record.cap_mode = Number(select.value);
      clearAxisErrors();
      modeFields();
      changed();
    });
    field.append(element('span', null, 'Тип ограничения'), select);
    return field;
  }

  function numberField(record, key) {
    const { caption: text, min, max } = AXIS_FIELDS[key];
    const field = element('label', 'field');
    const input = element('input');
    input.type = 'number';
    input.step = 'any';
    input.required = true;
    input.dataset.key = key;
    if (min !== undefined) input.min = String(min);
    if (max !== undefined) input.max = String(max);
    input.value = String(record[key]);
    input.setAttribute('aria-label', text);
    input.addEventListener('input', () =>
      fieldInput(input, `axis-${key}`, (value) => {
        record[key] = value;
      }),
    );
    field.append(element('span', null, text), input);
    return field;
  }

  function lutField(record) {
    const field = element('label', 'field');
    const area = element('textarea');
    area.id = 'lutPoints';
    area.rows = 4;
    area.value = record.points.map(([input, output]) => `${input} ${output}`).join('\n');
    area.addEventListener('input', () => {
      const points = parsePoints(area.value);
      if (points) {
        state.invalid.delete('lut');
        record.points = points;
      } else {
        state.invalid.set('lut', 'Каждая строка LUT должна содержать два числа.');
      }
      changed();
    });
    field.append(element('span', null, 'Точки LUT · вход и выход через пробел'), area);
    return field;
  }

  // One point per line; a comma is a decimal point. Count and order are the
  // native side's to judge.
  function parsePoints(text) {
    const points = [];
    for (const line of text.trim().split('\n')) {
      const pieces = line.trim().replaceAll(',', '.').split(/\s+/).map(Number);
      if (pieces.length !== 2 || !pieces.every(Number.isFinite)) return null;
      points.push(pieces);
    }
    return points;
  }

  // ----- Curve requests -----

  // After every edit: the fault follows the first rejected field; without
  // one, the plot is requested after a pause, and only the newest revision's
  // reply counts.
  function changed() {
    clearTimeout(state.curveTimer);
    state.curveTimer = 0;
    const revision = ++state.snapRevision;
    state.fault = state.invalid.size > 0 ? state.invalid.values().next().value : '';
    showFault();
    renderButtons();
    if (state.fault || !state.draft) {
      plot.show([]);
      return;
    }
    plot.setBusy(true);
    plot.renderReadouts();
    state.curveTimer = setTimeout(() => {
      state.curveTimer = 0;
      call('response_curve', { slot: driverState.slot(), edit: state.draft, range: plot.range() }).then(
        (data) => {
          if (revision !== state.snapRevision) return;
          state.fault = '';
          curveArrived(Array.isArray(data) ? data : []);
        },
        (err) => {
          if (revision !== state.snapRevision) return;
          state.fault = err.message;
          curveArrived([]);
        },
      );
    }, CURVE_PAUSE_MS);
  }

  function curveArrived(samples) {
    showFault();
    plot.show(samples);
    renderButtons();
  }

  // ----- Apply, undo and the profile chooser -----

  function applyDraft() {
    if (!state.draft || frame.isBusy()) return;
    frame.lock(true);
    const at = driverState.slot();
    call('apply', { slot: at, edit: state.draft })
      .then(
        (reply) => {
          driverState.adopt(reply.state, at);
          message(
            reply.warning
              ? `Драйвер подтвердил запись. ${reply.warning}`
              : 'Настройки применены и прочитаны из драйвера',
          );
        },
        (err) => message(err.message),
      )
      .finally(() => frame.lock(false));
  }

  function undoApply() {
    frame.confirmAction(
      'Вернуть настройки драйвера?',
      'Будет восстановлена конфигурация перед последним применением в этом окне.',
      'Вернуть',
      () => {
        frame.lock(true);
        const at = driverState.slot();
        call('undo')
          .then(
            (data) => {
              driverState.adopt(data, at);
              message('Предыдущие настройки восстановлены');
            },
            (err) => message(err.message),
          )
          .finally(() => frame.lock(false));
      },
    );
  }

  // The chooser snaps back at once; the new profile arrives through adoption.
  function chooseSlot() {
    const chosen = Number(el.slotSelect.value);
    el.slotSelect.value = String(driverState.slot());
    const live = driverState.live();
    if (!live) return;
    const change = () => {
      call('cal_reset').catch((err) => message(err.message));
      driverState.adopt(live, chosen);
    };
    if (isDirty()) {
      frame.confirmAction('Сменить профиль драйвера?', 'Текущие правки в редакторе будут заменены.', 'Сменить', change);
    } else {
      change();
    }
  }

  function bind() {
    el = lookup({
      slotWrap: 'slotWrap',
      slotSelect: 'slotSelect',
      modeSelect: 'modeSelect',
      sense: 'sense',
      senseRange: 'senseRange',
      ratio: 'ratio',
      ratioRange: 'ratioRange',
      rotation: 'rotation',
      snap: 'snap',
      axes: 'axes',
      axisPicker: 'axisPicker',
      gain: 'gain',
      gainHint: 'gainHint',
      modeFields: 'modeFields',
      editError: 'editError',
      plotError: 'plotError',
      dirtyDot: 'dirtyDot',
      applyBtn: 'applyBtn',
      undoBtn: 'undoBtn',
      saveBtn: 'saveBtn',
    });
    el.axisChoices = [...el.axisPicker.querySelectorAll('[data-axis]')];
    for (const field of DRAFT_FIELDS) bindDraftField(field);
    el.modeSelect.addEventListener('change', (event) => chooseMode(event.target.value));
    el.axes.addEventListener('change', (event) => chooseAxes(event.target.value));
    for (const choice of el.axisChoices) choice.addEventListener('click', () => chooseAxis(choice.dataset.axis));
    el.gain.addEventListener('click', flipGain);
    el.slotSelect.addEventListener('change', chooseSlot);
    el.applyBtn.addEventListener('click', applyDraft);
    el.undoBtn.addEventListener('click', undoApply);
    el.saveBtn.addEventListener('click', () => library.saveDialog());
    $('teaserBtn').addEventListener('click', () => frame.setPage('cal'));
  }

  // An edit opened from a profile or preset replaces the draft; the
  // baseline stays, so it counts as a change until applied.
  function open(edit) {
    state.invalid.clear();
    state.draft = clone(edit);
    state.axis = 'x';
    render();
  }

  // A measured rotation carried into the draft.
  function setRotation(value) {
    if (!state.draft) return;
    state.invalid.delete('rotation');
    state.draft.rotation = value;
    render();
  }

  return {
    bind,
    render,
    renderButtons,
    adopt,
    fail,
    open,
    setRotation,
    isDirty,
    chooseAxis,
    // A copy of the draft (null before the first state), e.g. for saving.
    draft: () => (state.draft ? clone(state.draft) : null),
    // The text that blocks apply and save: the first rejected field's or the
    // native side's; '' when none.
    fault: () => state.fault,
    // What the plot shows beside the curve: null before the first state.
    summary: () =>
      state.draft && {
        sensitivity: state.draft.sensitivity,
        rotation: state.draft.rotation,
        mode: displayMode(currentAxis()),
      },
    axis: () => state.axis,
    faulty: () => state.fault !== '',
  };
})();
