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

// The editor section renders its own fields; until then the head buttons follow the draft.
function renderEditor() {
  showFault();
  buttons();
}

function drawPlot() {}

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
