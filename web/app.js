'use strict';

// Kelvane page script. The native side is reached only through
// window.ipc.postMessage; its replies come back through window.kelvaneReply.

// ---------- Page-wide state ----------

const pend = new Map(); // call id → { resolve, reject }
let seq = 0; // last call id handed out
let live = null; // last state document
let baseline = null; // edit of the current driver profile as last adopted
let draft = null; // the editor's working copy
let slot = 0; // driver profile being edited
let axis = 'x';
let page = 'curve';
let busy = false; // a driver write is under way
let fault = ''; // current editor fault; blocks apply and save
const invalid = new Map(); // field key → message, in the order rejected
let dark = false;
let noticeTimer = 0;

// Curve editor: edit revisions, the pending curve request and the plot state.
let snapRevision = 0;
let curveTimer = 0;
let samples = []; // last response_curve reply
let differentAxes = false;
let point = 0.5; // selected position along the input axis, 0…1
let metric = 'ratio'; // 'ratio' or 'output'
const chartMax = 50;

// Calibration series and raw-count information, reset by every adoption.
let cal = emptySeries();
let sourceInfo = null;

const NO_CHANNEL = 'Откройте Kelvane, чтобы подключить бэкенд.';

const PAGES = {
  curve: ['Кривая отклика', 'Настройте чувствительность мыши на разных скоростях движения.'],
  cal: ['Калибровка сенсора', 'Измерьте отклонение от горизонтали при привычном хвате мыши.'],
  library: ['Профили', 'Храните свои настройки и сравнивайте разные варианты отклика.'],
  devices: ['Устройства', 'Укажите, как драйвер обрабатывает данные вашей мыши.'],
};

const STATUS_TEXT = {
  ready: 'Драйвер подключён',
  missing: 'Без драйвера',
  error: 'Ошибка драйвера',
};

const HELP_STEPS = [
  'Распакуйте архив целиком. Для первой установки откройте Driver-x64 и запустите installer.exe от имени администратора.',
  'Перезагрузите Windows и откройте Kelvane.exe. При установленном Glissor 1.7.0 сразу откройте редактор.',
  'Измените кривую или угол и нажмите «Применить». Предыдущее применение можно отменить кнопкой со стрелкой рядом.',
];
const HELP_FILES =
  'Профили сохраняются в %LOCALAPPDATA%\\Kelvane. После перезагрузки последнее применение доступно в разделе «Профили».';

const $ = (id) => document.getElementById(id);

// Indexed by mode; mode 0 with exponent 2 is shown as "Линейный".
const modeNames = ['Классический', 'Скачок', 'Естественный', 'Синхронный', 'Степенной', 'Таблица LUT', 'Без ускорения'];

// Fields per mode, before the limits that modes 0 and 4 add.
const MODE_KEYS = {
  0: ['acceleration', 'offset', 'exponent'],
  1: ['cap_in', 'cap_out', 'smooth'],
  2: ['decay', 'limit', 'offset'],
  3: ['gamma', 'motivity', 'sync', 'smooth'],
  4: ['scale', 'power', 'output_offset'],
};

// key → [caption, min, max]
const SPECS = {
  offset: ['Входное смещение, отсч./мс', 0],
  output_offset: ['Выходное смещение', 0],
  acceleration: ['Ускорение', 0],
  decay: ['Скорость затухания', 0],
  gamma: ['Гамма', 0],
  motivity: ['Диапазон чувствительности', 1],
  exponent: ['Показатель степени', 1],
  scale: ['Масштаб', 0],
  power: ['Показатель степени', 0],
  limit: ['Предельный множитель', 0],
  sync: ['Скорость синхронизации, отсч./мс', 0],
  smooth: ['Сглаживание', 0, 1],
  cap_in: ['Входной предел, отсч./мс', 0],
  cap_out: ['Выходной предел, ×', 0],
};

const LIMIT_NAMES = ['По двум пределам', 'По входу', 'По выходу'];

// [draft key, number box, linked slider]
const DRAFT_FIELDS = [
  ['sensitivity', 'sense', 'senseRange'],
  ['ratio', 'ratio', 'ratioRange'],
  ['rotation', 'rotation'],
  ['snap', 'snap'],
];


// ---------- Helpers ----------

const numberFormats = new Map();

function fmt(v, digits = 2) {
  let format = numberFormats.get(digits);
  if (!format) {
    format = new Intl.NumberFormat('ru-RU', {
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    });
    numberFormats.set(digits, format);
  }
  return format.format(v);
}

function degree(v) {
  const n = Number(v ?? 0);
  return fmt(n, Number.isInteger(n) ? 0 : 1) + '°';
}

const SVG = 'http://www.w3.org/2000/svg';

function icon(id) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('class', 'icon');
  svg.setAttribute('aria-hidden', 'true');
  const use = document.createElementNS(SVG, 'use');
  use.setAttribute('href', `icons.svg#${id}`);
  svg.append(use);
  return svg;
}

function element(tag, cls, text) {
  const el = document.createElement(tag);
  if (cls) el.className = cls;
  if (text !== undefined && text !== null) el.textContent = text;
  return el;
}

function button(text, cls, action) {
  const el = element('button', cls ? `btn ${cls}` : 'btn', text);
  el.type = 'button';
  if (action) el.addEventListener('click', action);
  return el;
}

function clone(value) {
  return structuredClone(value);
}

function css(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

// ---------- Call layer ----------

function call(op, args = {}) {
  if (!window.ipc) return Promise.reject(new Error(NO_CHANNEL));
  const id = ++seq;
  return new Promise((resolve, reject) => {
    pend.set(id, { resolve, reject });
    try {
      window.ipc.postMessage(JSON.stringify({ id, op, args }));
    } catch (err) {
      pend.delete(id);
      reject(err instanceof Error ? err : new Error(String(err)));
    }
  });
}

// Replies for ids that are unknown or already settled are ignored.
window.kelvaneReply = (reply) => {
  const id = reply?.id;
  const waiting = pend.get(id);
  if (!waiting) return;
  pend.delete(id);
  if (reply.ok === true) waiting.resolve(reply.data);
  else waiting.reject(new Error(String(reply.error ?? '')));
};

// ---------- State documents and the status pill ----------

function adopt(data, at = 0) {
  live = data;
  slot = Math.min(at, data.profiles.length - 1);
  axis = 'x';
  invalid.clear();
  fault = '';
  showStatus(data.status);
  fillSlots();
  calError('');
  sourceInfo = null;
  const start = data.status?.kind === 'ready' ? data.profiles[slot].edit : data.presets[0].edit;
  baseline = clone(start);
  draft = clone(baseline);
  cal = emptySeries();
  renderEditor();
  renderCal();
  if (page === 'library') renderLibrary();
  else if (page === 'devices') renderDevices();
}

function showStatus(status) {
  const kind = status?.kind;
  $('driverBtn').classList.toggle('ready', kind === 'ready');
  $('statusText').textContent = STATUS_TEXT[kind] ?? 'Ошибка драйвера';
  $('driverBtn').title = status?.detail ?? '';
}

// The driver-profile chooser of the editor, when the editor is on the page.
function fillSlots() {
  const select = $('slotSelect');
  if (!select) return;
  select.replaceChildren(
    ...live.profiles.map((profile, index) => {
      const option = element('option', null, profile.name);
      option.value = String(index);
      return option;
    }),
  );
  select.value = String(slot);
  const wrap = $('slotWrap');
  if (wrap) wrap.hidden = live.profiles.length <= 1;
}

// ---------- Snack bar ----------

function message(text) {
  const snack = $('snack');
  snack.textContent = text;
  snack.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => {
    snack.hidden = true;
    noticeTimer = 0;
  }, 4300);
}

// ---------- Dialog ----------

function showModal(title, content, actions = []) {
  const modal = $('modal');
  $('modalTitle').textContent = title;
  $('modalBody').replaceChildren(...[content].flat().filter((part) => part != null));
  $('modalActions').replaceChildren(...actions);
  if (!modal.open) modal.showModal();
}

function closeModal() {
  const modal = $('modal');
  if (modal.open) modal.close();
}

// A click on the dialog element itself outside its box is a click on the backdrop;
// clicks in its padding also target the dialog, but land inside the box.
function backdropClick(event) {
  const modal = $('modal');
  if (event.target !== modal) return;
  const box = modal.getBoundingClientRect();
  const inside =
    event.clientX >= box.left &&
    event.clientX <= box.right &&
    event.clientY >= box.top &&
    event.clientY <= box.bottom;
  if (!inside) closeModal();
}

function confirmAction(title, text, label, action) {
  showModal(title, element('p', 'dialog-copy', text), [
    button('Отмена', 'text', closeModal),
    button(label, 'primary', () => {
      closeModal();
      action();
    }),
  ]);
}

// ---------- Help and refresh ----------

function help(driver) {
  const body = element('div', 'dialog-copy');
  if (driver) {
    body.append(element('p', null, live?.status?.detail || 'Связь с приложением пока не установлена.'));
  }
  const steps = element('ol');
  steps.append(...HELP_STEPS.map((step) => element('li', null, step)));
  body.append(steps, element('p', null, HELP_FILES));
  showModal(driver ? 'Подключение драйвера' : 'Справка', body, [
    button('Закрыть', 'text', closeModal),
    button('Обновить подключение', 'primary', () => {
      closeModal();
      requestRefresh();
    }),
  ]);
}

function requestRefresh() {
  if (isDirty()) {
    confirmAction(
      'Обновить настройки?',
      'Текущая правка будет заменена данными драйвера.',
      'Обновить',
      refresh,
    );
  } else {
    refresh();
  }
}

function refresh() {
  call('refresh').then(
    (data) => {
      adopt(data, 0);
      message('Данные драйвера обновлены');
    },
    (err) => message(err.message),
  );
}

// ---------- Theme ----------

// Storage that cannot be read at all means the light theme, not remembered.
function storedDark() {
  try {
    const stored = localStorage.getItem('theme');
    if (stored !== null) return stored === 'dark';
    return matchMedia('(prefers-color-scheme: dark)').matches;
  } catch {
    return false;
  }
}

function applyTheme() {
  document.documentElement.dataset.theme = dark ? 'dark' : 'light';
  const themeBtn = $('themeBtn');
  themeBtn.replaceChildren(icon(dark ? 'moon' : 'sun'));
  themeBtn.setAttribute('aria-label', dark ? 'Включить светлую тему' : 'Включить тёмную тему');
  redraw();
}

function toggleTheme() {
  dark = !dark;
  try {
    localStorage.setItem('theme', dark ? 'dark' : 'light');
  } catch {
    // Not remembered; the page still switches.
  }
  applyTheme();
}

// ---------- Navigation ----------

function setPage(key) {
  if (busy || !(key in PAGES)) return;
  if (page === 'cal' && key !== 'cal') cancelHold();
  page = key;
  for (const name of Object.keys(PAGES)) $(`page-${name}`).hidden = name !== key;
  for (const nav of document.querySelectorAll('.nav')) {
    const current = nav.dataset.page === key;
    nav.classList.toggle('active', current);
    if (current) nav.setAttribute('aria-current', 'page');
    else nav.removeAttribute('aria-current');
  }
  const [title, subtitle] = PAGES[key];
  $('pageTitle').textContent = title;
  $('crumbPage').textContent = title;
  $('pageSub').textContent = subtitle;
  $('curveActions').hidden = key !== 'curve';
  if (key === 'devices' && live) renderDevices();
  else if (key === 'library' && live) renderLibrary();
  else if (key === 'cal') {
    renderCal();
    requestAnimationFrame(() => $('record')?.focus({ preventScroll: true }));
  }
  window.scrollTo(0, 0);
  requestAnimationFrame(redraw);
}

// ---------- Busy lock ----------

function lock(on) {
  busy = on;
  for (const region of document.querySelectorAll('.page, .rail nav, .rail-foot, .topbar')) {
    region.inert = on;
  }
  $('applyBtn').replaceChildren(icon('check'), on ? 'Запись…' : 'Применить');
  buttons();
}

// ---------- Canvases ----------

function redraw() {
  drawPlot();
  for (const canvas of document.querySelectorAll('canvas.mouse-drawing')) drawMouse(canvas);
  for (const canvas of document.querySelectorAll('.spark canvas')) drawSpark(canvas);
}

// Sizes the backing store to the displayed size and lets callers draw in CSS pixels.
function context(canvas) {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (!width || !height) return null;
  const ratio = Math.min(window.devicePixelRatio || 1, 3);
  const backWidth = Math.round(width * ratio);
  const backHeight = Math.round(height * ratio);
  if (canvas.width !== backWidth || canvas.height !== backHeight) {
    canvas.width = backWidth;
    canvas.height = backHeight;
  }
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  return { ctx, width, height };
}

let resizePending = false;

function watchSizes() {
  const observer = new ResizeObserver(() => {
    if (resizePending) return;
    resizePending = true;
    requestAnimationFrame(() => {
      resizePending = false;
      redraw();
    });
  });
  for (const canvas of document.querySelectorAll('#plot, canvas.mouse-drawing')) {
    observer.observe(canvas);
  }
}

// ---------- Editor: dirty test, fault display and head buttons ----------

// The record being edited: x while both axes share one curve.
function currentAxis() {
  return draft.whole ? draft.x : draft[axis];
}

function isLinear(record) {
  return record.mode === 0 && record.exponent === 2;
}

function displayMode(record) {
  return isLinear(record) ? 'Линейный' : modeNames[record.mode];
}

function isDirty() {
  return draft != null && (invalid.size > 0 || JSON.stringify(draft) !== JSON.stringify(baseline));
}

function showFault() {
  const editError = $('editError');
  if (editError) {
    editError.textContent = fault;
    editError.hidden = !fault;
  }
  const plotError = $('plotError');
  if (plotError) {
    plotError.textContent = 'Проверьте параметры кривой';
    plotError.hidden = !fault;
  }
}

function buttons() {
  const ready = live?.status?.kind === 'ready';
  const dirty = isDirty();
  const rejected = fault !== '' || invalid.size > 0;
  const dirtyDot = $('dirtyDot');
  if (dirtyDot) dirtyDot.hidden = !dirty;
  const applyBtn = $('applyBtn');
  applyBtn.disabled = !ready || busy || rejected || (!dirty && live?.active === true);
  applyBtn.title = ready
    ? 'Записать в драйвер и проверить результат'
    : 'Для применения нужен драйвер Glissor 1.7.0';
  const undoBtn = $('undoBtn');
  undoBtn.hidden = live?.undo !== true;
  undoBtn.disabled = busy;
  const saveBtn = $('saveBtn');
  if (saveBtn) saveBtn.disabled = rejected || busy;
}

// The editor section renders its fields from the draft; without a draft only
// the fault display and the head buttons follow the state.
function renderEditor() {
  if (!draft) {
    showFault();
    buttons();
    return;
  }
  const record = currentAxis();
  $('modeSelect').value = isLinear(record) ? 'linear' : String(record.mode);
  for (const [key, id] of DRAFT_FIELDS) {
    if (!invalid.has(key)) $(id).value = String(draft[key]);
  }
  setSlider($('senseRange'), draft.sensitivity);
  setSlider($('ratioRange'), draft.ratio);
  $('axes').value = draft.whole ? 'whole' : 'separate';
  $('axisPicker').hidden = draft.whole;
  for (const choice of document.querySelectorAll('#axisPicker [data-axis]')) {
    choice.classList.toggle('on', choice.dataset.axis === axis);
  }
  const gain = $('gain');
  gain.setAttribute('aria-checked', String(record.gain));
  gain.disabled = record.mode === 6;
  $('gainHint').textContent = gainHint(record);
  modeFields();
  changed();
}

function gainHint(record) {
  if (record.mode !== 5) return 'Ускорение по приросту скорости';
  return record.gain ? 'Точки задают выходную скорость' : 'Точки задают чувствительность';
}

// The browser clamps a slider to its range and step; --fill shows that clamped
// position while the number box keeps the exact value.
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
    invalid.set(key, `Проверьте поле «${caption(input, key)}».`);
  } else {
    invalid.delete(key);
    store(value);
  }
  changed();
}

function bindDraftField(key, id, sliderId) {
  const input = $(id);
  input.addEventListener('input', () => {
    if (!draft) return;
    fieldInput(input, key, (value) => {
      draft[key] = value;
      if (sliderId) setSlider($(sliderId), value);
    });
  });
  if (!sliderId) return;
  const slider = $(sliderId);
  slider.addEventListener('input', () => {
    if (!draft) return;
    invalid.delete(key);
    draft[key] = slider.valueAsNumber;
    input.value = slider.value;
    setSlider(slider, slider.valueAsNumber);
    changed();
  });
}

function clearAxisErrors() {
  for (const key of [...invalid.keys()]) {
    if (key.startsWith('axis-') || key === 'lut') invalid.delete(key);
  }
}

function chooseMode(value) {
  if (!draft) return;
  const record = currentAxis();
  if (value === 'linear') {
    record.mode = 0;
    record.exponent = 2;
  } else {
    record.mode = Number(value);
    if (record.mode === 0 && record.exponent === 2) record.exponent = 2.5;
  }
  if (record.mode === 5 && record.points.length < 2) {
    record.points = [
      [1, 1],
      [10, 10],
      [40, 60],
    ];
  }
  clearAxisErrors();
  renderEditor();
}

function chooseAxes(value) {
  if (!draft) return;
  draft.whole = value === 'whole';
  axis = 'x';
  clearAxisErrors();
  renderEditor();
}

// Shared by the axis picker and the plot legend.
function chooseAxis(next) {
  if (!draft || next === axis) return;
  if (invalid.size > 0) {
    message('Проверьте значения полей перед сменой оси.');
    return;
  }
  axis = next;
  if (!draft.whole) renderEditor();
  updateLegend();
  stats();
  drawPlot();
}

function flipGain() {
  if (!draft) return;
  const record = currentAxis();
  record.gain = !record.gain;
  renderEditor();
}

function modeFields() {
  const host = $('modeFields');
  host.replaceChildren();
  const record = currentAxis();
  if (record.mode === 0 || record.mode === 4) host.append(limitSelect(record));
  if (record.mode === 5) {
    host.append(lutField(record));
    return;
  }
  for (const key of modeKeys(record)) host.append(numberField(record, key));
}

function modeKeys(record) {
  const keys = [...(MODE_KEYS[record.mode] ?? [])];
  if (isLinear(record)) keys.splice(keys.indexOf('exponent'), 1);
  if (record.mode === 0 || record.mode === 4) {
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
  const [text, min, max] = SPECS[key];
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
      invalid.delete('lut');
      record.points = points;
    } else {
      invalid.set('lut', 'Каждая строка LUT должна содержать два числа.');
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

// After every edit: the fault follows the first rejected field; without one,
// the plot is requested after a pause, and only the newest revision's reply counts.
function changed() {
  clearTimeout(curveTimer);
  curveTimer = 0;
  const revision = ++snapRevision;
  fault = invalid.size > 0 ? invalid.values().next().value : '';
  showFault();
  buttons();
  stats();
  if (fault || !draft) {
    samples = [];
    updateLegend();
    drawPlot();
    return;
  }
  curveTimer = setTimeout(() => {
    curveTimer = 0;
    call('response_curve', { slot, edit: draft, range: chartMax }).then(
      (data) => {
        if (revision !== snapRevision) return;
        fault = '';
        samples = Array.isArray(data) ? data : [];
        differentAxes = samples.some(({ x, y }) => {
          const a = x.output;
          const b = y.output;
          return Math.abs(a - b) > 1e-9 * Math.max(Math.abs(a), Math.abs(b));
        });
        plotRefresh();
      },
      (err) => {
        if (revision !== snapRevision) return;
        fault = err.message;
        samples = [];
        plotRefresh();
      },
    );
  }, 24);
}

function plotRefresh() {
  updateLegend();
  showFault();
  drawPlot();
  stats();
  buttons();
}

function applyDraft() {
  if (!draft || busy) return;
  lock(true);
  const at = slot;
  call('apply', { slot: at, edit: draft })
    .then(
      (reply) => {
        adopt(reply.state, at);
        message(
          reply.warning
            ? `Драйвер подтвердил запись. ${reply.warning}`
            : 'Настройки применены и прочитаны из драйвера',
        );
      },
      (err) => message(err.message),
    )
    .finally(() => lock(false));
}

function undoApply() {
  confirmAction(
    'Вернуть настройки драйвера?',
    'Будет восстановлена конфигурация перед последним применением в этом окне.',
    'Вернуть',
    () => {
      lock(true);
      const at = slot;
      call('undo')
        .then(
          (data) => {
            adopt(data, at);
            message('Предыдущие настройки восстановлены');
          },
          (err) => message(err.message),
        )
        .finally(() => lock(false));
    },
  );
}

// The chooser snaps back at once; the new profile arrives through adoption.
function chooseSlot() {
  const select = $('slotSelect');
  const chosen = Number(select.value);
  select.value = String(slot);
  if (!live) return;
  const change = () => {
    call('cal_reset').catch((err) => message(err.message));
    adopt(live, chosen);
  };
  if (isDirty()) {
    confirmAction('Сменить профиль драйвера?', 'Текущие правки в редакторе будут заменены.', 'Сменить', change);
  } else {
    change();
  }
}

function bindEditor() {
  for (const [key, id, sliderId] of DRAFT_FIELDS) bindDraftField(key, id, sliderId);
  $('modeSelect').addEventListener('change', (event) => chooseMode(event.target.value));
  $('axes').addEventListener('change', (event) => chooseAxes(event.target.value));
  for (const choice of document.querySelectorAll('[data-axis], [data-inspect]')) {
    choice.addEventListener('click', () => chooseAxis(choice.dataset.axis ?? choice.dataset.inspect));
  }
  $('gain').addEventListener('click', flipGain);
  $('slotSelect').addEventListener('change', chooseSlot);
  $('applyBtn').addEventListener('click', applyDraft);
  $('undoBtn').addEventListener('click', undoApply);
  $('saveBtn').addEventListener('click', () => saveDialog());
  $('teaserBtn').addEventListener('click', () => setPage('cal'));
  $('chartSens').addEventListener('click', () => setMetric('ratio'));
  $('chartSpeed').addEventListener('click', () => setMetric('output'));
  const plot = $('plot');
  plot.addEventListener('pointermove', (event) => {
    const box = plot.getBoundingClientRect();
    setPoint((event.clientX - box.left - 38) / (box.width - 50));
  });
  plot.addEventListener('keydown', plotKey);
}

// ---------- Response plot and readouts ----------

const speedFormat = new Intl.NumberFormat('ru-RU', { maximumSignificantDigits: 6 });
const ratioFormat = new Intl.NumberFormat('ru-RU', { minimumFractionDigits: 2, maximumFractionDigits: 4 });

function formatMetric(value) {
  if (value === undefined || value === null) return '—';
  if (metric === 'output') return speedFormat.format(value);
  if (value > 0 && value < 0.0001) return `${speedFormat.format(value)}×`;
  return `${ratioFormat.format(value)}×`;
}

function selectedIndex() {
  if (!samples.length) return -1;
  return Math.round(point * (samples.length - 1));
}

function selectedSample() {
  const index = selectedIndex();
  return index < 0 ? null : samples[index];
}

function updateLegend() {
  const two = samples.length > 0 && differentAxes;
  $('axisLegend').hidden = !two;
  $('singleLegend').hidden = two;
  const tag = $('graphAxis');
  tag.hidden = samples.length === 0;
  tag.textContent = two ? 'Оси X и Y' : 'X = Y';
  for (const choice of document.querySelectorAll('[data-inspect]')) {
    choice.setAttribute('aria-pressed', String(choice.dataset.inspect === axis));
  }
}

function stats() {
  if (draft) {
    $('readSens').textContent = `${fmt(draft.sensitivity, 2)}×`;
    $('readRot').textContent = degree(draft.rotation);
    $('legendName').textContent = displayMode(currentAxis());
  }
  const ratio = metric === 'ratio';
  $('pointCaption').textContent = ratio ? 'Выход / вход' : 'Выход, отсч./мс';
  const sample = fault ? null : selectedSample();
  const plot = $('plot');
  const speeds = $('pointSpeeds');
  if (!sample) {
    $('readPoint').textContent = '—';
    speeds.textContent = '';
    speeds.removeAttribute('title');
    plot.setAttribute('aria-valuetext', 'Нет данных');
    return;
  }
  const side = sample[axis];
  const shown = formatMetric(side[metric]);
  $('readPoint').textContent = shown;
  const input = speedFormat.format(sample.input);
  const output = speedFormat.format(side.output);
  if (!ratio) speeds.textContent = `Вход ${input}`;
  else speeds.textContent = sample.input > 0 ? `${output} ÷ ${input}` : 'Нулевой вход';
  const said = `Вход ${input}, выход ${output} отсч./мс`;
  speeds.title = said;
  const tail = ratio ? `, отношение ${sample.input > 0 ? shown : 'не определено'}` : '';
  plot.setAttribute('aria-valuetext', said + tail);
  plot.setAttribute('aria-valuenow', String(sample.input));
}

function setPoint(value) {
  point = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
  drawPlot();
  stats();
}

function setMetric(next) {
  metric = next;
  const ratio = next === 'ratio';
  for (const [id, on] of [
    ['chartSens', ratio],
    ['chartSpeed', !ratio],
  ]) {
    $(id).classList.toggle('on', on);
    $(id).setAttribute('aria-pressed', String(on));
  }
  $('graphName').textContent = ratio ? 'Чувствительность' : 'Выходная скорость';
  const unit = $('plotUnit');
  unit.textContent = ratio ? 'Ratio of Output to Input' : 'Выходная скорость, отсч./мс';
  unit.lang = ratio ? 'en' : 'ru';
  stats();
  drawPlot();
}

function plotKey(event) {
  const moves = { ArrowRight: 1, ArrowLeft: -1, Home: -Infinity, End: Infinity };
  if (!(event.key in moves)) return;
  event.preventDefault();
  if (samples.length < 2) return;
  const last = samples.length - 1;
  const step = moves[event.key];
  const index = Math.min(last, Math.max(0, Number.isFinite(step) ? selectedIndex() + step : step > 0 ? last : 0));
  setPoint(index / last);
}

function niceStep(n) {
  const p = 10 ** Math.floor(Math.log10(Math.max(n, 0.00001)));
  const m = n / p;
  if (m <= 1) return p;
  if (m <= 2) return 2 * p;
  if (m <= 2.5) return 2.5 * p;
  if (m <= 5) return 5 * p;
  return 10 * p;
}

function gridDigits(step) {
  if (step === 0.25) return 2;
  if (step === 2.5) return 1;
  if (step < 0.1) return 2;
  if (step < 1) return 1;
  return 0;
}

const SERIES = {
  x: { line: '#bbaafa', top: '#ac96ff59', bottom: '#ab95ff06', halo: '#d0bfff30', dot: '#e3dafa', bubble: '#dfd5fa' },
  y: { line: '#9ce0c7', top: '#9ce0c746', bottom: '#9ce0c704', halo: '#9ce0c730', dot: '#d0f4e3', bubble: '#cceedd' },
};

function drawPlot() {
  const canvas = $('plot');
  const surface = canvas && context(canvas);
  if (!surface) return;
  const { ctx, width, height } = surface;
  const left = 38;
  const right = width - 12;
  const top = 20;
  const bottom = height - 20;
  const ratio = metric === 'ratio';
  const chosen = differentAxes ? axis : 'x';
  const series = differentAxes ? [axis === 'x' ? 'y' : 'x', axis] : ['x'];
  const values = [];
  for (const name of series) {
    for (const sample of samples) {
      const value = sample[name][metric];
      if (value !== null && value !== undefined) values.push(value);
    }
  }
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
  const toY = (v) => bottom - ((v - low) / (high - low)) * (bottom - top);
  const toX = (s) => left + (s / chartMax) * (right - left);

  ctx.font = '10px Roboto, sans-serif';
  ctx.fillStyle = '#c3bed2';
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  const digits = gridDigits(step);
  for (let i = 0; i <= 11; i += 1) {
    const v = low + i * step;
    if (v > high + 0.01 * step) break;
    const y = toY(v);
    ctx.strokeStyle = '#ffffff22';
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
  ctx.strokeStyle = '#ffffff15';
  ctx.lineWidth = 1;
  for (let i = 0; i <= 5; i += 1) {
    const x = left + ((right - left) * i) / 5;
    ctx.beginPath();
    ctx.moveTo(x, top);
    ctx.lineTo(x, bottom);
    ctx.stroke();
    ctx.fillText(String(i * 10), x, bottom + 6);
  }
  ctx.setLineDash([]);
  if (!values.length) return;

  const points = (name) =>
    samples
      .filter((sample) => sample[name][metric] !== null && sample[name][metric] !== undefined)
      .map((sample) => [toX(sample.input), toY(sample[name][metric])]);
  const area = points(chosen);
  if (area.length) {
    const gradient = ctx.createLinearGradient(0, top, 0, bottom);
    gradient.addColorStop(0, SERIES[chosen].top);
    gradient.addColorStop(1, SERIES[chosen].bottom);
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
    const line = points(name);
    if (!line.length) continue;
    ctx.setLineDash(name === 'y' ? [6, 4] : []);
    ctx.strokeStyle = SERIES[name].line;
    ctx.lineWidth = name === chosen ? 2.8 : 2;
    ctx.beginPath();
    line.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.stroke();
  }
  ctx.setLineDash([]);

  const sample = selectedSample();
  if (!sample) return;
  const x = toX(sample.input);
  ctx.setLineDash([3, 5]);
  ctx.strokeStyle = '#d3c9f58c';
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(x, top);
  ctx.lineTo(x, bottom);
  ctx.stroke();
  ctx.setLineDash([]);
  const value = sample[chosen][metric];
  if (value === null || value === undefined) return;
  const y = toY(value);
  const colours = SERIES[chosen];
  ctx.fillStyle = colours.halo;
  ctx.beginPath();
  ctx.arc(x, y, 8, 0, 2 * Math.PI);
  ctx.fill();
  ctx.fillStyle = colours.dot;
  ctx.strokeStyle = '#4b4269';
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.arc(x, y, 4.2, 0, 2 * Math.PI);
  ctx.fill();
  ctx.stroke();

  const text = formatMetric(value);
  ctx.font = '550 11px Roboto, sans-serif';
  const boxWidth = ctx.measureText(text).width + 14;
  const boxLeft = Math.min(Math.max(x - boxWidth / 2, left), right - boxWidth);
  const boxTop = Math.max(0, y - 27);
  ctx.fillStyle = colours.bubble;
  ctx.beginPath();
  ctx.roundRect(boxLeft, boxTop, boxWidth, 18, 6);
  ctx.fill();
  ctx.fillStyle = '#302847';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, boxLeft + boxWidth / 2, boxTop + 9.4);
}

// ---------- Calibration ----------

function emptySeries() {
  return { angles: [], correction: null, spread: null };
}

function calError(text) {
  const line = $('calError');
  if (!line) return;
  line.textContent = text;
  line.hidden = !text;
}

function renderCal() {}

function cancelHold() {}

function drawMouse() {}

// ---------- Profiles and devices ----------

function renderLibrary() {}

function saveDialog() {}

function renderDevices() {}

function drawSpark() {}

// ---------- Start-up ----------

function bind() {
  document.addEventListener('click', (event) => {
    const target = event.target.closest?.('[data-page]');
    if (target) setPage(target.dataset.page);
  });
  $('helpBtn').addEventListener('click', () => help(false));
  $('driverBtn').addEventListener('click', () => help(true));
  $('themeBtn').addEventListener('click', toggleTheme);
  $('closeModal').addEventListener('click', closeModal);
  $('modal').addEventListener('click', backdropClick);
  bindEditor();
}

function start() {
  for (const placeholder of document.querySelectorAll('[data-icon]')) {
    placeholder.replaceWith(icon(placeholder.dataset.icon));
  }
  bind();
  watchSizes();
  dark = storedDark();
  applyTheme();
  setPage('curve');
  call('init').then(
    (data) => {
      adopt(data);
      document.fonts.ready.then(redraw);
    },
    (err) => {
      fault = err.message;
      $('statusText').textContent = 'Нет связи';
      showFault();
      buttons();
    },
  );
}

start();
