// ---------- Actions: what views may ask for ----------
//
// Views turn user events into these. An action changes the store, and hands
// whatever needs the native side to the controller, whose operations are
// offered here as they are.

// Local storage keys besides the theme: the plot's zoom choice.
const RANGE_KEY = 'plotRange';

const DEFAULT_POINTS = [
  [1, 1],
  [10, 10],
  [40, 60],
];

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

const actions = (() => {
  const { get, set, say } = store;

  // ----- Frame -----

  function setPage(key) {
    const now = get();
    if (now.busy || !(key in PAGES)) return;
    // Unsent device settings are dropped when the page is left: asked first.
    if (now.page === 'devices' && key !== 'devices' && deviceDirty(now)) {
      confirm('Уйти со страницы устройств?', DEVICE_TEXT.unsent, 'Уйти', () => showPage(key));
      return;
    }
    showPage(key);
  }

  function showPage(key) {
    const now = get();
    if (now.busy) return;
    if (now.page === 'cal' && key !== 'cal') calController.cancelHold();
    set({ page: key });
    controller.pageShown(key);
    if (key === 'cal') requestFocus('record');
  }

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

  function storedZoom() {
    try {
      const stored = localStorage.getItem(RANGE_KEY);
      if (stored === AUTO_RANGE) return AUTO_RANGE;
      const value = Number(stored);
      return PLOT_RANGES.includes(value) ? value : DEFAULT_RANGE;
    } catch {
      return DEFAULT_RANGE;
    }
  }

  // What the page remembers from earlier sessions.
  function restore() {
    set((s) => ({ dark: storedDark(), plot: { ...s.plot, zoom: storedZoom() } }));
  }

  function toggleTheme() {
    const dark = !get().dark;
    try {
      localStorage.setItem('theme', dark ? 'dark' : 'light');
    } catch {
      // Not remembered; the page still switches.
    }
    set({ dark });
  }

  // Every canvas draws again (the fonts have arrived).
  function redraw() {
    set({ redraw: store.next() });
  }

  function requestFocus(where) {
    set({ focus: { where, serial: store.next() } });
  }

  // ----- Dialogs -----

  function confirm(title, text, label, then) {
    set({ dialog: { kind: 'confirm', serial: store.next(), title, text, label, then } });
  }

  function confirmDialog() {
    const { dialog } = get();
    closeDialog();
    dialog?.then?.();
  }

  function closeDialog() {
    if (get().dialog) set({ dialog: null });
  }

  function openHelp(driver) {
    set({ dialog: { kind: 'help', serial: store.next(), driver } });
  }

  function requestRefresh() {
    if (isDirty(get())) {
      confirm('Обновить настройки?', 'Текущая правка будет заменена данными драйвера.', 'Обновить', controller.refresh);
    } else {
      controller.refresh();
    }
  }

  // ----- The draft -----

  // Writes a changed draft (and what goes with it) and asks for its curve.
  // A chosen table point follows the table; the first rejection is shown.
  function commit(patch) {
    const hadRejection = get().invalid.size > 0;
    set((s) => {
      const next = { ...s, ...patch };
      const table = editTable(next);
      const plot = patch.plot ?? s.plot;
      let chosen = plot.chosen;
      if (!table) chosen = -1;
      else if (chosen >= table.points.length) chosen = table.points.length - 1;
      return chosen === plot.chosen ? patch : { ...patch, plot: { ...plot, chosen } };
    });
    if (!hadRejection && get().invalid.size > 0) reveal(false);
    controller.draftChanged();
  }

  // `mutate(draft, record)` changes a copy of the draft; record is the axis being edited.
  function edit(mutate, patch = {}) {
    const now = get();
    if (!now.draft) return;
    const draft = clone(now.draft);
    const axis = patch.axis ?? now.axis;
    mutate(draft, draft.whole ? draft.x : draft[axis]);
    commit({ ...patch, draft });
  }

  // The editor's fields are drawn anew (another mode, axis or opened edit).
  function redrawn(patch = {}) {
    return { ...patch, editRevision: get().editRevision + 1 };
  }

  function withoutAxisErrors(invalid = get().invalid) {
    return new Map([...invalid].filter(([key]) => !key.startsWith('axis-') && key !== 'lut'));
  }

  // A typed value: NaN rejects the field with `message`, and the draft keeps its last good value.
  function typed(key, value, message, write) {
    const now = get();
    if (!now.draft) return;
    const invalid = new Map(now.invalid);
    if (!Number.isFinite(value)) {
      invalid.set(key, message);
      commit({ invalid });
      return;
    }
    invalid.delete(key);
    edit((draft, record) => write(draft, record, value), { invalid });
  }

  function setDraftField(key, value, message) {
    typed(key, value, message, (draft) => {
      draft[key] = value;
    });
  }

  function setAxisField(key, value, message) {
    typed(`axis-${key}`, value, message, (draft, record) => {
      record[key] = value;
    });
  }

  // A slider always gives a good value.
  function slideDraftField(key, value) {
    const invalid = new Map(get().invalid);
    invalid.delete(key);
    edit((draft) => {
      draft[key] = value;
    }, { invalid });
  }

  function chooseMode(value) {
    edit(
      (draft, record) => {
        if (value === 'linear') {
          record.mode = MODE.CLASSIC;
          record.exponent = 2;
        } else {
          record.mode = Number(value);
          if (record.mode === MODE.CLASSIC && record.exponent === 2) record.exponent = 2.5;
        }
        if (record.mode === MODE.LUT && record.points.length < 2) record.points = clone(DEFAULT_POINTS);
      },
      redrawn({ invalid: withoutAxisErrors() }),
    );
  }

  // The table's points back to the starting ones, whatever mode is shown.
  function resetTablePoints() {
    edit((draft, record) => {
      record.points = clone(DEFAULT_POINTS);
    });
  }

  function setCapMode(code) {
    edit((draft, record) => {
      record.cap_mode = code;
    }, redrawn({ invalid: withoutAxisErrors() }));
  }

  function chooseAxes(value) {
    edit((draft) => {
      draft.whole = value === 'whole';
    }, redrawn({ axis: 'x', invalid: withoutAxisErrors() }));
  }

  // Shared by the axis picker and the plot legend.
  function chooseAxis(next) {
    const now = get();
    if (!now.draft || next === now.axis) return;
    if (now.invalid.size > 0) {
      say('Проверьте значения полей перед сменой оси.');
      reveal(true);
      return;
    }
    if (now.draft.whole) {
      set({ axis: next });
      return;
    }
    commit(redrawn({ axis: next }));
  }

  function flipGain() {
    edit((draft, record) => {
      record.gain = !record.gain;
    }, redrawn());
  }

  function setLutText(text) {
    const now = get();
    if (!now.draft) return;
    const points = parsePoints(text);
    const invalid = new Map(now.invalid);
    if (!points) {
      invalid.set('lut', 'Каждая строка LUT должна содержать два числа.');
      commit({ invalid });
      return;
    }
    invalid.delete('lut');
    edit((draft, record) => {
      record.points = points;
    }, { invalid });
  }

  // Points moved on the plot take the same road as typed ones: the list
  // follows, and the native side judges count and order.
  function setLutPoints(points, chosen) {
    const now = get();
    if (!now.draft || currentAxis(now).mode !== MODE.LUT) return;
    const invalid = new Map(now.invalid);
    invalid.delete('lut');
    edit((draft, record) => {
      record.points = points.map(([input, output]) => [input, output]);
    }, { invalid, plot: { ...now.plot, chosen } });
  }

  // An edit opened from a profile or preset replaces the draft; the
  // baseline stays, so it counts as a change until applied.
  function open(opened) {
    commit(redrawn({ draft: clone(opened), invalid: new Map(), axis: 'x' }));
  }

  function reveal(focus) {
    set({ reveal: { focus, serial: store.next() } });
  }

  // The chooser snaps back at once; the new profile arrives through adoption.
  // `then` runs once the profile is switched.
  function chooseSlot(value, then = null) {
    const chosen = Number(value);
    if (!get().live) return;
    const change = () => void (controller.changeSlot(chosen), then?.());
    if (isDirty(get())) confirm('Сменить профиль драйвера?', 'Текущие правки в редакторе будут заменены.', 'Сменить', change);
    else change();
  }

  // Resolves once the undo has run (never when the user cancels).
  function askUndo() {
    return new Promise((resolve) => {
      confirm(
        'Вернуть настройки драйвера?',
        'Будет восстановлена конфигурация перед последним применением в этом окне.',
        'Вернуть',
        () => controller.undo().then(resolve),
      );
    });
  }

  // ----- The plot -----

  function setPlot(patch) {
    set((s) => ({ plot: { ...s.plot, ...patch } }));
  }

  function setPoint(value) {
    setPlot({ point: Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0)) });
  }

  // A click pins the point under it; the next click lets it follow again.
  function togglePin(point) {
    if (get().plot.pinned) setPlot({ pinned: false });
    else setPlot({ pinned: true, point: Math.min(1, Math.max(0, point)) });
  }

  function releasePoint() {
    setPlot({ pinned: false, chosen: -1 });
  }

  function choosePoint(index) {
    setPlot({ chosen: index });
  }

  function setMetric(metric) {
    setPlot({ metric });
  }

  function setZoom(value) {
    const zoom = value === AUTO_RANGE ? AUTO_RANGE : Number(value);
    try {
      localStorage.setItem(RANGE_KEY, String(zoom));
    } catch {
      // Not remembered; the plot still follows.
    }
    setPlot({ zoom });
    if (get().draft) controller.draftChanged();
  }

  // ----- Profiles -----

  function openSave() {
    const now = get();
    const fault = editFault(now);
    if (!now.draft || fault) {
      say(fault || 'Проверьте параметры кривой');
      return;
    }
    set({ dialog: { kind: 'save', serial: store.next(), error: '', pending: false } });
  }

  // With `andApply` the opened profile is written to the driver at once.
  function openEntry(entry, andApply = false) {
    const opening = () => {
      open(entry.edit);
      setPage('curve');
      // The button that opened it is on the page now hidden.
      requestFocus('editor');
      // The write locks the editor, which drops the focus: given back after it.
      if (andApply) controller.apply().then(() => requestFocus('editor'));
      else say(`Профиль «${shownText(entry.name)}» открыт в редакторе. В драйвер пока ничего не записано: нажмите «Применить».`);
    };
    if (!isDirty(get())) opening();
    else if (andApply) {
      confirm(
        'Открыть и применить профиль?',
        'Текущая правка в редакторе будет заменена, а профиль записан в драйвер.',
        'Открыть и применить',
        opening,
      );
    } else confirm('Открыть профиль?', 'Текущая правка в редакторе будет заменена.', 'Открыть', opening);
  }

  function findSaved(patch) {
    set((s) => ({ libraryFind: { ...s.libraryFind, ...patch } }));
  }

  function startRename(entry) {
    if (entry.file && !get().rename?.pending) set({ rename: { file: entry.file, pending: false, error: '' } });
  }

  function cancelRename() {
    if (get().rename && !get().rename.pending) set({ rename: null });
  }

  // ----- Calibration -----

  function useAngle() {
    const now = get();
    const { correction } = now.cal.series;
    if (correction == null) return;
    if (now.draft) {
      const invalid = new Map(now.invalid);
      invalid.delete('rotation');
      edit((draft) => {
        draft.rotation = correction;
      }, redrawn({ invalid }));
    }
    setPage('curve');
    // The editor shows the field and takes the focus: the pressed button is hidden now.
    set({ carried: { key: 'rotation', value: correction, serial: store.next() } });
    say('Угол перенесён в редактор. Для записи нажмите «Применить».');
  }

  // The editor takes the refused mouse's driver profile (asked first over changes); a new series starts.
  function switchToRefusedProfile() {
    const { cal, live } = get();
    const profile = live?.profiles[cal.refusal?.profile];
    if (!profile) return;
    chooseSlot(cal.refusal.profile, () => {
      say(`В редакторе выбран профиль драйвера «${shownText(profile.name)}». Начните серию заново.`);
      requestFocus('record');
    });
  }

  function askRawMode() {
    const { cal, busy } = get();
    const info = cal.sourceInfo;
    if (!info || busy || cal.holding || cal.ending) return;
    const enabled = !info.enabled;
    confirm(
      enabled ? 'Включить исходные отсчёты?' : 'Отключить исходные отсчёты?',
      (info.shared ? 'Для устройств с настройками по умолчанию' : 'Для выбранного устройства') +
        ' изменится передача исходных координат в Windows Raw Input. Серия измерений начнётся заново.',
      enabled ? 'Включить' : 'Отключить',
      () => controller.switchRawMode(enabled),
    );
  }

  // ----- Devices -----

  // Another entry drops the unsent settings of this one: asked first.
  function chooseDevice(value) {
    const index = Number(value);
    if (index === get().devices.index) return;
    const choose = () => controller.resetDevices(index);
    if (deviceDirty(get())) confirm('Сменить устройство?', DEVICE_TEXT.unsent, 'Сменить', choose);
    else choose();
  }

  function editDevice(deviceEdit) {
    set((s) => (s.devices.edit ? { devices: { ...s.devices, edit: deviceEdit } } : {}));
  }

  // What needs the native side goes straight to the controller.
  return Object.freeze({
    ...controller,
    ...libraryController,
    ...calController,
    setPage, restore, toggleTheme, redraw, say, confirm, confirmDialog, closeDialog, openHelp,
    requestRefresh, setDraftField, setAxisField, slideDraftField, chooseMode, resetTablePoints, setCapMode,
    chooseAxes, chooseAxis, flipGain, setLutText, setLutPoints, chooseSlot, askUndo, setPoint, togglePin,
    releasePoint, choosePoint, setMetric, setZoom, openSave, openEntry, findSaved, startRename, cancelRename,
    useAngle, switchToRefusedProfile, askRawMode, chooseDevice, editDevice,
  });
})();
