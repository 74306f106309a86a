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
// `step` is what one arrow key press adds: about the smallest change that
// still shows on the plot.
const AXIS_FIELDS = {
  offset: { caption: 'Входное смещение, отсч./мс', min: 0, step: 0.1 },
  output_offset: { caption: 'Выходное смещение', min: 0, step: 0.1 },
  acceleration: { caption: 'Ускорение', min: 0, step: 0.001 },
  decay: { caption: 'Скорость затухания', min: 0, step: 0.01 },
  gamma: { caption: 'Гамма', min: 0, step: 0.1 },
  motivity: { caption: 'Диапазон чувствительности', min: 1, step: 0.1 },
  exponent: { caption: 'Показатель степени', min: 1, step: 0.1 },
  scale: { caption: 'Масштаб', min: 0, step: 0.1 },
  power: { caption: 'Показатель степени', min: 0, step: 0.1 },
  limit: { caption: 'Предельный множитель', min: 0, step: 0.1 },
  sync: { caption: 'Скорость синхронизации, отсч./мс', min: 0, step: 0.5 },
  smooth: { caption: 'Сглаживание', min: 0, max: 1, step: 0.05 },
  cap_in: { caption: 'Входной предел, отсч./мс', min: 0, step: 1 },
  cap_out: { caption: 'Выходной предел, ×', min: 0, step: 0.1 },
};

const LIMIT_NAMES = ['По двум пределам', 'По входу', 'По выходу'];

// The edit's own fields: number box and, for two of them, a linked slider.
const DRAFT_FIELDS = [
  { key: 'sensitivity', box: 'sense', slider: 'senseRange', step: 0.01 },
  { key: 'ratio', box: 'ratio', slider: 'ratioRange', step: 0.01 },
  { key: 'rotation', box: 'rotation', step: 0.1 },
  { key: 'snap', box: 'snap', step: 1 },
];

// Shift with an arrow key steps ten times as far.
const BIG_STEP = 10;

// A number box shows the locale's decimal comma and reads a comma or a point.
function boxText(value) {
  return Number.isFinite(value) ? String(value).replace('.', ',') : '';
}

// The box's own limits, from its min and max attributes.
function boxLimits(input) {
  const bound = (name) => (input.hasAttribute(name) ? Number(input.getAttribute(name)) : undefined);
  return { min: bound('min'), max: bound('max') };
}

// The typed value when it is a number within the box's limits, else NaN.
function boxValue(input) {
  const value = readNumber(input.value);
  const { min, max } = boxLimits(input);
  if ((min !== undefined && value < min) || (max !== undefined && value > max)) return NaN;
  return value;
}

// The tooltip names what the box accepts.
function rangeText(input) {
  const { min, max } = boxLimits(input);
  if (min !== undefined && max !== undefined) return `Число от ${boxText(min)} до ${boxText(max)}`;
  if (min !== undefined) return `Число не меньше ${boxText(min)}`;
  if (max !== undefined) return `Число не больше ${boxText(max)}`;
  return 'Любое число';
}

// Makes a text input a decimal number box: limits in its ARIA values and
// tooltip, arrow keys stepping from the typed (or last good) value.
function numberBox(input, step, lastGood) {
  input.type = 'text';
  input.inputMode = 'decimal';
  input.autocomplete = 'off';
  input.spellcheck = false;
  input.setAttribute('role', 'spinbutton');
  const { min, max } = boxLimits(input);
  if (min !== undefined) input.setAttribute('aria-valuemin', String(min));
  if (max !== undefined) input.setAttribute('aria-valuemax', String(max));
  input.title = rangeText(input);
  input.addEventListener('keydown', (event) => {
    const direction = { ArrowUp: 1, ArrowDown: -1 }[event.key];
    if (!direction || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const typed = readNumber(input.value);
    const from = Number.isFinite(typed) ? typed : lastGood();
    if (!Number.isFinite(from)) return;
    // toPrecision drops the binary noise of the sum (0.1 + 0.2).
    let next = Number((from + direction * step * (event.shiftKey ? BIG_STEP : 1)).toPrecision(12));
    const limits = boxLimits(input);
    if (limits.min !== undefined) next = Math.max(next, limits.min);
    if (limits.max !== undefined) next = Math.min(next, limits.max);
    input.value = boxText(next);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function showBox(input, value) {
  input.value = boxText(value);
  input.setAttribute('aria-valuenow', String(value));
}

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
  let slots = null; // the driver-profile chooser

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
    plot.baselineChanged();
  }

  // Start-up without a state document: only the fault shows.
  function fail(text) {
    state.fault = text;
    plot.setBusy(false);
    showFault();
    renderButtons();
  }

  // The driver-profile chooser; its entries are built once per state document.
  function fillSlots() {
    const live = driverState.live();
    slots.show(
      live.profiles,
      () =>
        live.profiles.map((profile, index) => ({
          value: String(index),
          text: profile.name,
          hint: displayMode(profile.edit.x),
        })),
      String(driverState.slot()),
    );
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
    // While writing, the check mark would read as "done": the caption
    // alone says a write is under way (the frame marks the button that started it).
    if (busy !== state.labelBusy) {
      state.labelBusy = busy;
      if (busy) el.applyBtn.replaceChildren('Запись…');
      else el.applyBtn.replaceChildren(icon('check'), 'Применить');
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
      if (!state.invalid.has(key)) showBox(el[box], draft[key]);
    }
    setSlider(el.senseRange, draft.sensitivity);
    setSlider(el.ratioRange, draft.ratio);
    el.axes.value = draft.whole ? 'whole' : 'separate';
    el.axisPicker.hidden = draft.whole;
    for (const choice of el.axisChoices) {
      const chosen = choice.dataset.axis === state.axis;
      choice.classList.toggle('on', chosen);
      choice.setAttribute('aria-pressed', String(chosen));
    }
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
    const value = boxValue(input);
    const appeared = state.invalid.size === 0;
    if (!Number.isFinite(value)) {
      input.removeAttribute('aria-valuenow');
      state.invalid.set(key, `Проверьте поле «${caption(input, key)}».`);
    } else {
      state.invalid.delete(key);
      input.setAttribute('aria-valuenow', String(value));
      store(value);
    }
    changed();
    if (appeared && state.invalid.size > 0) revealRejected(false);
  }

  // Once the box is left, an accepted value is shown as the draft holds it.
  function tidyOnLeave(input, key, value) {
    input.addEventListener('blur', () => {
      if (state.draft && !state.invalid.has(key)) showBox(input, value());
    });
  }

  function bindDraftField({ key, box, slider, step }) {
    const input = el[box];
    input.dataset.field = key;
    const lastGood = () => state.draft?.[key];
    numberBox(input, step, lastGood);
    tidyOnLeave(input, key, lastGood);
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
      showBox(input, range.valueAsNumber);
      setSlider(range, range.valueAsNumber);
      changed();
    });
  }

  // The box, list or select behind a rejection key.
  function fieldOf(key) {
    const draftField = DRAFT_FIELDS.find((field) => field.key === key);
    if (draftField) return el[draftField.box];
    if (key === 'lut') return el.modeFields.querySelector('textarea');
    return el.modeFields.querySelector(`[data-field="${key}"]`);
  }

  // Rejected fields carry the error state and point at the error line.
  function markFields() {
    for (const input of el.fieldsCard.querySelectorAll('[data-field]')) {
      if (state.invalid.has(input.dataset.field)) {
        input.setAttribute('aria-invalid', 'true');
        input.setAttribute('aria-describedby', 'editError');
      } else {
        input.removeAttribute('aria-invalid');
        input.removeAttribute('aria-describedby');
      }
    }
  }

  // Brings the first rejected field into view (opening the fine-tuning
  // block around it), and focuses it when asked.
  function revealRejected(focus) {
    const first = state.invalid.keys().next().value;
    const input = first === undefined ? null : fieldOf(first);
    if (!input) return;
    const block = input.closest('details');
    if (block && !block.open) block.open = true;
    input.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    if (focus) input.focus({ preventScroll: true });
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
      revealRejected(true);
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
    const { caption: text, min, max, step } = AXIS_FIELDS[key];
    const field = element('label', 'field');
    const input = element('input');
    input.required = true;
    input.dataset.key = key;
    input.dataset.field = `axis-${key}`;
    if (min !== undefined) input.setAttribute('min', String(min));
    if (max !== undefined) input.setAttribute('max', String(max));
    const lastGood = () => record[key];
    numberBox(input, step, lastGood);
    tidyOnLeave(input, `axis-${key}`, lastGood);
    showBox(input, record[key]);
    input.setAttribute('aria-label', text);
    input.addEventListener('input', () =>
      fieldInput(input, `axis-${key}`, (value) => {
        record[key] = value;
      }),
    );
    field.append(element('span', null, text), input);
    return field;
  }

  // Points moved on the plot take the same road as typed ones: the list
  // follows, and the native side judges count and order.
  function setLutPoints(points) {
    if (!state.draft) return;
    const record = currentAxis();
    if (record.mode !== MODE.LUT) return;
    record.points = points.map(([input, output]) => [input, output]);
    state.invalid.delete('lut');
    const area = fieldOf('lut');
    if (area) area.value = pointsText(record.points);
    changed();
  }

  function pointsText(points) {
    return points.map(([input, output]) => `${input} ${output}`).join('\n');
  }

  function lutField(record) {
    const field = element('label', 'field');
    const area = element('textarea');
    area.id = 'lutPoints';
    area.dataset.field = 'lut';
    area.rows = 4;
    area.value = pointsText(record.points);
    area.addEventListener('input', () => {
      const appeared = state.invalid.size === 0;
      const points = parsePoints(area.value);
      if (points) {
        state.invalid.delete('lut');
        record.points = points;
      } else {
        state.invalid.set('lut', 'Каждая строка LUT должна содержать два числа.');
      }
      changed();
      if (appeared && state.invalid.size > 0) revealRejected(false);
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
    markFields();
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
      const range = plot.range();
      call('response_curve', { slot: driverState.slot(), edit: state.draft, range }).then(
        (data) => {
          if (revision !== state.snapRevision) return;
          state.fault = '';
          curveArrived(Array.isArray(data) ? data : [], range);
        },
        (err) => {
          if (revision !== state.snapRevision) return;
          state.fault = err.message;
          curveArrived([], range);
        },
      );
    }, CURVE_PAUSE_MS);
  }

  function curveArrived(samples, range) {
    showFault();
    plot.show(samples, range);
    renderButtons();
  }

  // ----- Apply, undo and the profile chooser -----

  // After a write the button that had the focus may be disabled or hidden;
  // the focus goes to the first control of `order` still usable, else to
  // the editor's first field.
  function keepFocus(order) {
    const active = document.activeElement;
    const usable = (control) => !control.disabled && control.getClientRects().length > 0 && !control.closest('[inert]');
    if (active && active !== document.body && usable(active)) return;
    const first = el.slotWrap.hidden ? el.modeSelect : slots.control();
    [...order, first].find(usable)?.focus();
  }

  function applyDraft() {
    if (!state.draft || frame.isBusy()) return;
    frame.lock(true, el.applyBtn);
    const at = driverState.slot();
    let written = false;
    call('apply', { slot: at, edit: state.draft })
      .then(
        (reply) => {
          written = true;
          driverState.adopt(reply.state, at);
          message(
            reply.warning
              ? `Драйвер подтвердил запись. ${reply.warning}`
              : 'Настройки применены и прочитаны из драйвера',
          );
        },
        (err) => message(err.message),
      )
      .finally(() => {
        frame.lock(false);
        keepFocus(written ? [el.undoBtn, el.applyBtn] : [el.applyBtn, el.undoBtn]);
      });
  }

  function undoApply() {
    frame.confirmAction(
      'Вернуть настройки драйвера?',
      'Будет восстановлена конфигурация перед последним применением в этом окне.',
      'Вернуть',
      () => {
        frame.lock(true, el.undoBtn);
        const at = driverState.slot();
        let restored = false;
        call('undo')
          .then(
            (data) => {
              restored = true;
              driverState.adopt(data, at);
              message('Предыдущие настройки восстановлены');
            },
            (err) => message(err.message),
          )
          .finally(() => {
            frame.lock(false);
            keepFocus(restored ? [el.applyBtn, el.undoBtn] : [el.undoBtn, el.applyBtn]);
          });
      },
    );
  }

  // The chooser snaps back at once; the new profile arrives through adoption.
  function chooseSlot(value) {
    const chosen = Number(value);
    slots.setValue(String(driverState.slot()));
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
    el.fieldsCard = el.modeSelect.closest('.settings-card');
    el.axisChoices = [...el.axisPicker.querySelectorAll('[data-axis]')];
    for (const field of DRAFT_FIELDS) bindDraftField(field);
    el.modeSelect.addEventListener('change', (event) => chooseMode(event.target.value));
    el.axes.addEventListener('change', (event) => chooseAxes(event.target.value));
    for (const choice of el.axisChoices) choice.addEventListener('click', () => chooseAxis(choice.dataset.axis));
    el.gain.addEventListener('click', flipGain);
    slots = chooser(el.slotSelect, { caption: 'Профиль драйвера', onChoose: chooseSlot });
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
    // Puts the focus on the editor's first field unless a usable control has it.
    keepFocus: () => keepFocus([]),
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
    // The edit the driver holds for the current profile (null before the first state).
    baseline: () => (state.baseline ? clone(state.baseline) : null),
    // The table being edited, when the current axis is in table mode: its
    // points, whether they give output speeds (gain) or multipliers, and the
    // factor the plot applies to them (sensitivity, and the Y/X ratio on Y).
    table: () => {
      if (!state.draft) return null;
      const record = currentAxis();
      if (record.mode !== MODE.LUT) return null;
      return {
        points: clone(record.points),
        gain: record.gain,
        scale: state.draft.sensitivity * (!state.draft.whole && state.axis === 'y' ? state.draft.ratio : 1),
      };
    },
    // The axis records in use (one while both axes share a curve), for a
    // plot range that fits them.
    reach: () => {
      if (!state.draft) return [];
      const records = state.draft.whole ? [state.draft.x] : [state.draft.x, state.draft.y];
      return records.map((record) => clone(record));
    },
    setLutPoints,
  };
})();
