// ---------- View: the curve editor (fields, profile chooser, apply and undo) ----------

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

// The edit's own fields: number box and, for two of them, a linked slider.
const DRAFT_FIELDS = [
  { key: 'sensitivity', box: 'sense', slider: 'senseRange', step: 0.01 },
  { key: 'ratio', box: 'ratio', slider: 'ratioRange', step: 0.01 },
  { key: 'rotation', box: 'rotation', step: 0.1 },
  { key: 'snap', box: 'snap', step: 1 },
];

function modeKeys(record) {
  const keys = [...(MODE_KEYS[record.mode] ?? [])];
  if (isLinear(record)) keys.splice(keys.indexOf('exponent'), 1);
  if (record.mode === MODE.CLASSIC || record.mode === MODE.POWER) {
    if (record.cap_mode !== CAP_MODE.OUTPUT) keys.push('cap_in');
    if (record.cap_mode !== CAP_MODE.INPUT) keys.push('cap_out');
  }
  return keys;
}

function gainHint(record) {
  if (record.mode !== MODE.LUT) return 'Ускорение по приросту скорости';
  return record.gain ? 'Точки задают выходную скорость' : 'Точки задают чувствительность';
}

// Written with decimal commas, as every other number on the page.
function pointsText(points) {
  const shown = (n) => String(n).replace('.', ',');
  return points.map(([input, output]) => `${shown(input)} ${shown(output)}`).join('\n');
}

function samePoints(a, b) {
  return !!a && a.length === b.length && a.every(([i, o], k) => i === b[k][0] && o === b[k][1]);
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

// What a box's rejection says.
function caption(input, key) {
  const aria = input.getAttribute('aria-label');
  if (aria) return aria;
  const first = input.labels?.[0]?.firstElementChild?.textContent;
  return first || key;
}

// A box that follows the draft: its text is rewritten only when it no longer
// reads as the draft's value, so typing is never disturbed.
function followBox(input, value, rejected) {
  if (rejected) input.removeAttribute('aria-valuenow');
  else if (readNumber(input.value) !== value) showBox(input, value);
  else input.setAttribute('aria-valuenow', String(value));
}

function editorView() {
  const el = lookup({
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
    dirtyDot: 'dirtyDot',
    applyBtn: 'applyBtn',
    undoBtn: 'undoBtn',
    saveBtn: 'saveBtn',
    teaserBtn: 'teaserBtn',
  });
  el.fieldsCard = el.modeSelect.closest('.settings-card');
  el.axisChoices = [...el.axisPicker.querySelectorAll('[data-axis]')];
  el.teaser = document.querySelector('#page-curve canvas.mouse-drawing');
  let labelBusy = false; // whether the apply button says a write is under way
  const slots = chooser(el.slotSelect, {
    caption: 'Профиль драйвера',
    // The chooser snaps back at once; the new profile arrives through adoption.
    onChoose: (value) => {
      slots.setValue(String(store.get().slot));
      actions.chooseSlot(value);
    },
  });

  // ----- Fields -----

  // Once the box is left, an accepted value is shown as the draft holds it.
  function tidyOnLeave(input, key, value) {
    input.addEventListener('blur', () => {
      const now = store.get();
      if (now.draft && !now.invalid.has(key)) showBox(input, value());
    });
  }

  function bindDraftField({ key, box, slider, step }) {
    const input = el[box];
    input.dataset.field = key;
    const lastGood = () => store.get().draft?.[key];
    numberBox(input, step, lastGood);
    tidyOnLeave(input, key, lastGood);
    input.addEventListener('input', () =>
      actions.setDraftField(key, boxValue(input), `Проверьте поле «${caption(input, key)}».`),
    );
    if (slider) el[slider].addEventListener('input', () => actions.slideDraftField(key, el[slider].valueAsNumber));
  }

  function limitSelect(record) {
    const field = element('label', 'field');
    const select = element('select');
    select.id = 'capMode';
    CAP_MODE_NAMES.forEach((name, code) => {
      const option = element('option', null, name);
      option.value = String(code);
      select.append(option);
    });
    select.value = String(record.cap_mode);
    select.addEventListener('change', () => actions.setCapMode(Number(select.value)));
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
    const lastGood = () => {
      const now = store.get();
      return now.draft ? currentAxis(now)[key] : undefined;
    };
    numberBox(input, step, lastGood);
    tidyOnLeave(input, `axis-${key}`, lastGood);
    showBox(input, record[key]);
    input.setAttribute('aria-label', text);
    input.addEventListener('input', () => actions.setAxisField(key, boxValue(input), `Проверьте поле «${text}».`));
    field.append(element('span', null, text), input);
    return field;
  }

  function lutField(record) {
    const field = element('label', 'field');
    const area = element('textarea');
    area.id = 'lutPoints';
    area.dataset.field = 'lut';
    area.rows = 4;
    area.value = pointsText(record.points);
    area.addEventListener('input', () => actions.setLutText(area.value));
    field.append(element('span', null, 'Точки LUT · вход и выход через пробел'), area);
    return field;
  }

  function buildModeFields(record) {
    el.modeFields.replaceChildren();
    if (record.mode === MODE.CLASSIC || record.mode === MODE.POWER) el.modeFields.append(limitSelect(record));
    if (record.mode === MODE.LUT) {
      el.modeFields.append(lutField(record));
      return;
    }
    for (const key of modeKeys(record)) el.modeFields.append(numberField(record, key));
  }

  // The box, list or select behind a rejection key.
  function fieldOf(key) {
    const draftField = DRAFT_FIELDS.find((field) => field.key === key);
    if (draftField) return el[draftField.box];
    if (key === 'lut') return el.modeFields.querySelector('textarea');
    return el.modeFields.querySelector(`[data-field="${key}"]`);
  }

  // ----- Rendering -----

  // Everything drawn anew: another mode, axis or edit.
  function renderAll(state) {
    const { draft, invalid } = state;
    if (!draft) return;
    const record = currentAxis(state);
    el.modeSelect.value = isLinear(record) ? 'linear' : String(record.mode);
    for (const { key, box } of DRAFT_FIELDS) {
      if (!invalid.has(key)) showBox(el[box], draft[key]);
    }
    el.axes.value = draft.whole ? 'whole' : 'separate';
    el.axisPicker.hidden = draft.whole;
    el.gain.setAttribute('aria-checked', String(record.gain));
    el.gain.disabled = record.mode === MODE.NONE;
    el.gainHint.textContent = gainHint(record);
    buildModeFields(record);
  }

  // What follows every change of the draft: the boxes that no longer read
  // as the draft, sliders, the table's text and the rejection marks.
  function renderValues(state) {
    const { draft, invalid } = state;
    if (draft) {
      const record = currentAxis(state);
      for (const { key, box } of DRAFT_FIELDS) followBox(el[box], draft[key], invalid.has(key));
      setSlider(el.senseRange, draft.sensitivity);
      setSlider(el.ratioRange, draft.ratio);
      for (const input of el.modeFields.querySelectorAll('input[data-key]')) {
        followBox(input, record[input.dataset.key], invalid.has(input.dataset.field));
      }
      const area = el.modeFields.querySelector('textarea');
      if (area && record.mode === MODE.LUT && !invalid.has('lut') && !samePoints(parsePoints(area.value), record.points)) {
        area.value = pointsText(record.points);
      }
      for (const choice of el.axisChoices) {
        const chosen = choice.dataset.axis === state.axis;
        choice.classList.toggle('on', chosen);
        choice.setAttribute('aria-pressed', String(chosen));
      }
    }
    // Rejected fields carry the error state, say under them what they
    // accept and point at the error line.
    for (const input of el.fieldsCard.querySelectorAll('[data-field]')) {
      const message = invalid.get(input.dataset.field);
      if (message) {
        input.setAttribute('aria-invalid', 'true');
        input.setAttribute('aria-describedby', 'editError');
        showFieldError(input, input.tagName === 'INPUT' ? boxHint(input) : message);
      } else {
        input.removeAttribute('aria-invalid');
        if (input === describedInput) input.setAttribute('aria-describedby', carriedNote.id);
        else input.removeAttribute('aria-describedby');
        showFieldError(input, '');
      }
    }
    const fault = editFault(state);
    el.editError.textContent = fault;
    el.editError.hidden = !fault;
    // A fault in points whose field this mode hides says where they are.
    $('tableFault').hidden = !hiddenTableFault(state);
  }

  function renderButtons(state) {
    const { live, busy } = state;
    const ready = isReady(state);
    const dirty = isDirty(state);
    const rejected = editFault(state) !== '';
    el.dirtyDot.hidden = !dirty;
    // While writing, the check mark would read as "done": the caption
    // alone says a write is under way (the button that started it is marked).
    if (busy !== labelBusy) {
      labelBusy = busy;
      if (busy) el.applyBtn.replaceChildren('Запись…');
      else el.applyBtn.replaceChildren(icon('check'), 'Применить');
    }
    el.applyBtn.disabled = !ready || busy || rejected || (!dirty && live?.active === true);
    el.applyBtn.title = ready
      ? 'Записать в драйвер и проверить результат'
      : 'Для применения нужен драйвер Glissor 1.7.0';
    el.undoBtn.hidden = live?.undo !== true;
    el.undoBtn.disabled = busy;
    el.saveBtn.disabled = rejected || busy;
    for (const [control, name] of [
      [el.applyBtn, 'apply'],
      [el.undoBtn, 'undo'],
    ]) {
      const working = state.origin === name;
      control.classList.toggle('working', working);
      if (working) control.setAttribute('aria-busy', 'true');
      else control.removeAttribute('aria-busy');
    }
  }

  // The driver-profile chooser; its entries are built once per state document.
  function renderSlots({ live, slot }) {
    if (!live) return;
    slots.show(
      live.profiles,
      () =>
        live.profiles.map((profile, index) => ({
          value: String(index),
          text: shownText(profile.name),
          hint: displayMode(profile.edit.x),
        })),
      String(slot),
    );
    el.slotWrap.hidden = live.profiles.length <= 1;
  }

  // Brings the first rejected field into view (opening the fine-tuning
  // block around it), and focuses it when asked.
  function reveal({ reveal: request, invalid }) {
    const first = invalid.keys().next().value;
    const input = first === undefined ? null : fieldOf(first);
    if (!input) return;
    const block = input.closest('details');
    if (block && !block.open) block.open = true;
    input.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    if (request.focus) input.focus({ preventScroll: true });
  }

  // A value carried in from the calibration: its block opens, the field
  // comes into view with a flash and takes the focus (the button that
  // carried it is on the page now hidden). The mark beside it stays while
  // the field still holds that value.
  let carriedNote = null;
  let describedInput = null;
  function showCarried({ carried }) {
    const input = carried ? fieldOf(carried.key) : null;
    if (!input) return;
    const block = input.closest('details');
    if (block && !block.open) block.open = true;
    renderCarried(store.get());
    const field = input.closest('.field') ?? input;
    field.classList.remove('carried-flash');
    void field.offsetWidth; // restarts the flash when carried again
    field.classList.add('carried-flash');
    input.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    input.focus({ preventScroll: true });
  }

  function renderCarried({ carried, draft }) {
    const shown = Boolean(carried && draft && draft[carried.key] === carried.value);
    if (!shown && !carriedNote) return;
    if (!carriedNote) {
      carriedNote = element('small', 'carried-note');
      carriedNote.id = 'carriedNote';
      carriedNote.append(icon('crosshair'), 'Из калибровки');
    }
    const input = shown ? fieldOf(carried.key) : null;
    if (input && carriedNote.parentElement !== input.closest('.field')) input.closest('.field')?.append(carriedNote);
    carriedNote.hidden = !shown;
    describedInput?.removeAttribute('aria-describedby');
    describedInput = input;
    input?.setAttribute('aria-describedby', carriedNote.id);
    if (!shown) document.querySelector('.carried-flash')?.classList.remove('carried-flash');
  }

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

  function drawTeaser() {
    if (el.teaser) drawMouse(el.teaser);
  }

  // ----- Events -----

  for (const field of DRAFT_FIELDS) bindDraftField(field);
  el.modeSelect.addEventListener('change', (event) => actions.chooseMode(event.target.value));
  el.axes.addEventListener('change', (event) => actions.chooseAxes(event.target.value));
  for (const choice of el.axisChoices) choice.addEventListener('click', () => actions.chooseAxis(choice.dataset.axis));
  el.gain.addEventListener('click', actions.flipGain);
  el.applyBtn.addEventListener('click', () =>
    actions.apply().then((written) => {
      if (written !== null) keepFocus(written ? [el.undoBtn, el.applyBtn] : [el.applyBtn, el.undoBtn]);
    }),
  );
  el.undoBtn.addEventListener('click', () =>
    actions.askUndo().then((restored) => keepFocus(restored ? [el.applyBtn, el.undoBtn] : [el.undoBtn, el.applyBtn])),
  );
  el.saveBtn.addEventListener('click', actions.openSave);
  el.teaserBtn.addEventListener('click', () => actions.setPage('cal'));
  if (el.teaser) watchCanvasSize([el.teaser], drawTeaser);

  $('tableShow').addEventListener('click', () => actions.chooseMode(String(MODE.LUT)));
  $('tableReset').addEventListener('click', actions.resetTablePoints);
  store.subscribe(['editRevision'], renderAll);
  store.subscribe(['editRevision', 'draft', 'invalid', 'nativeFault', 'axis'], renderValues);
  store.subscribe(['live', 'busy', 'origin', 'draft', 'baseline', 'invalid', 'nativeFault'], renderButtons);
  store.subscribe(['live', 'slot'], renderSlots);
  store.subscribe(['reveal'], reveal);
  store.subscribe(['carried'], showCarried);
  store.subscribe(['carried', 'draft'], renderCarried);
  store.subscribe(['focus'], ({ focus }) => {
    if (focus.where === 'editor') keepFocus([]);
  });
  store.subscribe(['dark', 'redraw'], drawTeaser);
  store.subscribe(['page'], () => requestAnimationFrame(drawTeaser));
  renderValues(store.get());
  renderButtons(store.get());
}

VIEWS.push(editorView);
