// ---------- Selectors: what the store's state means ----------
//
// Plain functions of the state, shared by views and the controller, so that
// "dirty", "the current axis" or "the plot's range" are decided in one place.

// Input ranges offered by the zoom control, counts/ms; 'auto' fits the curve.
const PLOT_RANGES = [25, 50, 100, 200];
const AUTO_RANGE = 'auto';
// The fitted range leaves this share of room past the last point or cap.
const AUTO_ROOM = 1.25;
// The native side plots input ranges within these bounds.
const RANGE_LIMITS = Object.freeze({ min: 1, max: 1000 });
// A fitted range is never narrower than this, so a tiny cap still reads.
const AUTO_FLOOR = 10;

// What the native side says while another program holds the driver's
// device; the page retries the connection by itself in that state.
const DEVICE_BUSY = 'Драйвер занят. Закройте другой редактор и обновите подключение.';

// The driver stores DPI and polling as signed 32-bit integers.
const DEVICE_NUMBER_MAX = 2147483647;

const DEVICE_TEXT = {
  defaultName: 'По умолчанию',
  defaultScope: 'Применяется ко всем мышам без отдельной конфигурации в драйвере.',
  badNumbers: 'Укажите целые неотрицательные DPI и частоту.',
  lockNeedsPolling: 'Для фиксированного интервала укажите частоту опроса.',
  applied: 'Драйвер подтвердил параметры устройства',
  unread: 'Параметры не прочитаны: драйвер не ответил. Они появятся здесь, когда драйвер подключится.',
  unsent: 'Изменения параметров устройства не отправлены в драйвер и будут потеряны.',
};

// ----- The driver -----

function isReady(state) {
  return state.live?.status?.kind === STATUS.READY;
}

// The name of the driver profile the editor works on, saved with a profile;
// null while no driver answers (the draft is a preset then).
function draftSource(state) {
  return isReady(state) ? (state.live.profiles[state.slot]?.name ?? null) : null;
}

function deviceBusy(status) {
  return status?.kind === STATUS.ERROR && status.detail === DEVICE_BUSY;
}

// ----- The edit -----

function isLinear(record) {
  return record.mode === MODE.CLASSIC && record.exponent === 2;
}

function displayMode(record) {
  return isLinear(record) ? 'Линейный' : MODE_NAMES[record.mode];
}

// The record being edited: x while both axes share one curve.
function currentAxis(state) {
  const { draft } = state;
  return draft.whole ? draft.x : draft[state.axis];
}

function isDirty(state) {
  const { draft, baseline, invalid } = state;
  return draft != null && (invalid.size > 0 || JSON.stringify(draft) !== JSON.stringify(baseline));
}

// The text that blocks apply and save: the first rejected field's or the
// native side's; '' when none.
function editFault(state) {
  return state.invalid.size > 0 ? state.invalid.values().next().value : state.nativeFault;
}

// The fault is about the table's points while their field is hidden
// (another mode on the current axis).
function hiddenTableFault(state) {
  if (!state.draft || state.invalid.size > 0 || !/LUT/.test(state.nativeFault)) return false;
  return currentAxis(state).mode !== MODE.LUT;
}

// The table being edited, when the current axis is in table mode: its
// points, whether they give output speeds (gain) or multipliers, and the
// factor the plot applies to them (sensitivity, and the Y/X ratio on Y).
function editTable(state) {
  const { draft } = state;
  if (!draft) return null;
  const record = currentAxis(state);
  if (record.mode !== MODE.LUT) return null;
  return {
    points: record.points,
    gain: record.gain,
    scale: draft.sensitivity * (!draft.whole && state.axis === 'y' ? draft.ratio : 1),
  };
}

// ----- The plot -----

// The input speed where a curve's interesting part ends: the table's last
// point, the jump or the input limit; 0 when the curve has none.
function curveReach(record) {
  if (record.mode === MODE.LUT) return Math.max(0, ...record.points.map(([input]) => input));
  if (record.mode === MODE.JUMP) return record.cap_in;
  if ((record.mode === MODE.CLASSIC || record.mode === MODE.POWER) && record.cap_mode !== CAP_MODE.OUTPUT) {
    return record.cap_in;
  }
  return 0;
}

// The input range the next curve request asks for.
function plotRange(state) {
  const { zoom } = state.plot;
  if (zoom !== AUTO_RANGE) return zoom;
  const { draft } = state;
  const records = !draft ? [] : draft.whole ? [draft.x] : [draft.x, draft.y];
  const reach = Math.max(0, ...records.map(curveReach).filter(Number.isFinite));
  if (!(reach > 0)) return DEFAULT_RANGE;
  return Math.min(RANGE_LIMITS.max, Math.max(AUTO_FLOOR, niceAtLeast(reach * AUTO_ROOM)));
}

// The applied curve's samples when it is drawn: only behind a changed
// draft and for the range the draft's curve covers.
function ghostShown(state) {
  const { ghost, curve } = state;
  if (!ghost.samples.length || ghost.range !== curve.range || !isDirty(state)) return null;
  return ghost.samples;
}

// ----- Devices -----

function deviceName(entry) {
  if (entry.index < 0) return DEVICE_TEXT.defaultName;
  return shownText(entry.name || entry.id) || `Устройство ${entry.index + 1}`;
}

// The driver profile an entry's mice use, as the devices page says it.
function deviceProfileText(live, entry) {
  const profile = live?.profiles[entry.profile ?? 0];
  return profile ? `Профиль драйвера: «${shownText(profile.name)}»` : '';
}

function goodDeviceNumber(value) {
  return Number.isInteger(value) && value >= 0 && value <= DEVICE_NUMBER_MAX;
}

function chosenDevice(state) {
  return state.live?.devices.find((entry) => entry.index === state.devices.index) ?? null;
}

// The working copy differs from what the driver holds for the chosen entry.
function deviceDirty(state) {
  const { edit } = state.devices;
  const stored = chosenDevice(state)?.config;
  return !!edit && !!stored && JSON.stringify(edit) !== JSON.stringify(stored);
}

// What is wrong with the working copy, field by field, and whether it can be sent.
function deviceCheck(state) {
  const { edit } = state.devices;
  if (!edit) return { error: '', dpiBad: false, pollingBad: false, dpiNote: '', pollingNote: '', sendable: false };
  const dpiBad = !goodDeviceNumber(edit.dpi);
  const pollingBad = !goodDeviceNumber(edit.polling);
  const lockBad = edit.lock_time && edit.polling === 0;
  let error = '';
  if (dpiBad || pollingBad) error = DEVICE_TEXT.badNumbers;
  if (lockBad) error = DEVICE_TEXT.lockNeedsPolling;
  const range = `Введите целое число от 0 до ${fmt(DEVICE_NUMBER_MAX, 0)}`;
  const sendable = error === '' && !state.busy && isReady(state) && deviceDirty(state);
  return {
    error,
    dpiBad,
    pollingBad: pollingBad || lockBad,
    // What each box accepts, said under it.
    dpiNote: dpiBad ? range : '',
    pollingNote: pollingBad ? range : lockBad ? DEVICE_TEXT.lockNeedsPolling : '',
    sendable,
  };
}

// ----- Calibration -----

// Passes in a series; they alternate right, left, right …
const PASSES = 5;

// A pass can start only on the calibration page, with a state document,
// nothing else under way and the series not yet complete.
function calCanBegin(state) {
  const { cal } = state;
  if (state.page !== 'cal' || cal.holding || cal.ending || cal.series.angles.length >= PASSES) return false;
  return Boolean(state.live) && !state.dialog && !state.busy;
}
