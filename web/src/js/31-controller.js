// ---------- Controller: every operation on the native side ----------
//
// The only user of the call layer, in a file per area (this one: the driver,
// the editor's curves, devices and calibration; 32: the profile library).
// It owns the busy lock, the timers and the revision counters that drop
// replies no longer current, and it writes every result into the store; it
// never touches the document.

// The editor asks for a plot this long after the last edit.
const CURVE_PAUSE_MS = 24;
// While another program holds the device, a refresh is tried this often.
const RETRY_MS = 3000;

const controller = (() => {
  const { call } = calls;
  const { get, set, say } = store;

  // Late replies of an older draft, baseline, list or pass are dropped.
  let snapRevision = 0;
  let curveTimer = 0;
  let ghostRevision = 0;
  let retryTimer = 0; // the next automatic refresh while the device is busy
  let retrying = false; // an automatic refresh is in flight

  // ----- Busy lock and progress -----

  // `origin` names the button that started the write ('apply', 'undo',
  // 'deviceApply', 'rawMode'). A message from before the write would read as
  // its outcome: it goes when the write starts.
  function lock(on, origin = '') {
    if (on) set({ snack: { text: '', serial: store.next() } });
    set({ busy: on, origin: on ? origin : '' });
  }

  function loading(on) {
    set((s) => ({ loads: Math.max(0, s.loads + (on ? 1 : -1)) }));
  }

  // ----- State documents -----

  // A new state document replaces every page's view of the driver.
  function adopt(data, at = 0) {
    const slot = Math.min(at, data.profiles.length - 1);
    const start = data.status?.kind === STATUS.READY ? data.profiles[slot].edit : data.presets[0].edit;
    set((s) => ({
      live: data,
      slot,
      connection: 'open',
      freed: false,
      axis: 'x',
      invalid: new Map(),
      nativeFault: '',
      baseline: clone(start),
      draft: clone(start),
      editRevision: s.editRevision + 1,
      plot: { ...s.plot, chosen: -1 },
      carried: null,
    }));
    followDevice(data.status);
    draftChanged();
    fetchGhost(plotRange(get()));
    calController.reset();
    pageShown(get().page);
  }

  // A state document from a device write: the driver's picture changes, the
  // editor's draft and the profile slot stay.
  function replace(data) {
    set((s) => ({ live: data, slot: Math.min(s.slot, data.profiles.length - 1), freed: false }));
    followDevice(data.status);
  }

  function init() {
    calls.bind();
    loading(true);
    return call('init')
      .then(
        (data) => {
          adopt(data);
          return true;
        },
        (err) => {
          set((s) => ({ connection: 'failed', nativeFault: err.message, curve: { ...s.curve, pending: false } }));
          return false;
        },
      )
      .finally(() => loading(false));
  }

  function refresh() {
    loading(true);
    return call('refresh')
      .then(
        (data) => {
          adopt(data, 0);
          say('Данные драйвера обновлены');
        },
        (err) => say(err.message),
      )
      .finally(() => loading(false));
  }

  // ----- Automatic reconnection while the device is busy -----

  // A plain refresh every few seconds, one at a time. A reply still busy
  // changes nothing (the editor keeps what the user typed); a free device is
  // adopted, unless that would throw away changes: then the notice asks.
  function followDevice(status) {
    if (deviceBusy(status)) scheduleRetry();
    else stopRetry();
  }

  function scheduleRetry() {
    if (retryTimer || retrying) return;
    retryTimer = setTimeout(retry, RETRY_MS);
  }

  function stopRetry() {
    clearTimeout(retryTimer);
    retryTimer = 0;
  }

  function retry() {
    retryTimer = 0;
    if (!deviceBusy(get().live?.status)) return;
    if (get().busy) {
      scheduleRetry();
      return;
    }
    retrying = true;
    call('refresh').then(
      (data) => {
        retrying = false;
        if (!deviceBusy(get().live?.status)) return; // adopted meanwhile
        if (deviceBusy(data.status)) {
          scheduleRetry();
        } else if (isDirty(get())) {
          set({ freed: true });
        } else {
          adopt(data, 0);
          say('Данные драйвера обновлены');
        }
      },
      () => {
        retrying = false;
        if (deviceBusy(get().live?.status)) scheduleRetry();
      },
    );
  }

  // ----- The draft's curve and the applied one -----

  function curveOf(samples, range) {
    const differentAxes = samples.some(({ x, y }) => {
      const a = x.output;
      const b = y.output;
      return Math.abs(a - b) > 1e-9 * Math.max(Math.abs(a), Math.abs(b));
    });
    return { samples, range, differentAxes, pending: false };
  }

  // After every edit: with a rejected field there is no curve; otherwise it
  // is requested after a pause, and only the newest revision's reply counts.
  function draftChanged() {
    clearTimeout(curveTimer);
    curveTimer = 0;
    const revision = ++snapRevision;
    const now = get();
    if (now.invalid.size > 0 || !now.draft) {
      set({ nativeFault: '', curve: curveOf([], plotRange(now)) });
      return;
    }
    set({ nativeFault: '', curve: { ...now.curve, pending: true } });
    curveTimer = setTimeout(() => {
      curveTimer = 0;
      const { slot, draft } = get();
      const range = plotRange(get());
      call('response_curve', { slot, edit: draft, range }).then(
        (data) => {
          if (revision === snapRevision) showCurve(Array.isArray(data) ? data : [], range, '');
        },
        (err) => {
          if (revision === snapRevision) showCurve([], range, err.message);
        },
      );
    }, CURVE_PAUSE_MS);
  }

  function showCurve(samples, range, fault) {
    set({ nativeFault: fault, curve: curveOf(samples, range) });
    const now = get();
    if (samples.length && isDirty(now) && now.ghost.range !== range) fetchGhost(range);
    libraryController.curveShown();
  }

  // The applied curve: the baseline's samples at `at`, fetched once per
  // adoption and per range; without it the plot shows the draft alone.
  function fetchGhost(at) {
    const { baseline, slot } = get();
    const revision = ++ghostRevision;
    set({ ghost: { samples: [], range: at, pending: !!baseline } });
    if (!baseline) return;
    const settle = (samples) => {
      if (revision === ghostRevision) set({ ghost: { samples, range: at, pending: false } });
    };
    call('response_curve', { slot, edit: baseline, range: at }).then(
      (data) => settle(Array.isArray(data) ? data : []),
      () => settle([]),
    );
  }

  // ----- Apply, undo and the profile slot -----

  // Each resolves to whether the write went through.
  function apply() {
    const { draft, busy, slot: at } = get();
    if (!draft || busy) return Promise.resolve(null);
    lock(true, 'apply');
    return call('apply', { slot: at, edit: draft })
      .then(
        (reply) => {
          adopt(reply.state, at);
          say(
            reply.warning
              ? `Драйвер подтвердил запись. ${reply.warning}`
              : 'Настройки применены и прочитаны из драйвера',
          );
          return true;
        },
        (err) => {
          say(err.message);
          return false;
        },
      )
      .finally(() => lock(false));
  }

  function undo() {
    const at = get().slot;
    lock(true, 'undo');
    return call('undo')
      .then(
        (data) => {
          adopt(data, at);
          say('Предыдущие настройки восстановлены');
          return true;
        },
        (err) => {
          say(err.message);
          return false;
        },
      )
      .finally(() => lock(false));
  }

  // Another driver profile: the calibration series belongs to the old one.
  function changeSlot(chosen) {
    const { live } = get();
    if (!live) return;
    call('cal_reset').catch((err) => say(err.message));
    adopt(live, chosen);
  }

  // ----- Pages that read when shown -----

  // The profiles page lists anew and the devices page starts its working
  // copy again whenever shown or a new state document arrives.
  function pageShown(key) {
    if (!get().live) return;
    if (key === 'devices') {
      resetDevices();
      // Which mouse the calibration saw last, marked among the devices.
      calController.fetchReport();
    } else if (key === 'library') libraryController.loadLibrary();
  }

  // ----- Devices -----

  // Unsent changes are dropped: the working copy starts again from the state.
  function resetDevices(index = get().devices.index) {
    const now = get();
    if (!now.live?.devices?.length) return;
    const entry = now.live.devices.find((item) => item.index === index) ?? now.live.devices[0];
    set((s) => ({ devices: { index: entry.index, edit: clone(entry.config), rev: s.devices.rev + 1 } }));
  }

  // Resolves to whether the driver took the settings.
  function deviceApply() {
    const now = get();
    if (now.busy || !now.devices.edit || !deviceCheck(now).sendable) return Promise.resolve(false);
    lock(true, 'deviceApply');
    return call('device_apply', { index: now.devices.index, config: now.devices.edit })
      .then(
        (data) => {
          // The editor's draft stays; only the driver's picture changes.
          replace(data);
          calController.reset();
          resetDevices();
          say(DEVICE_TEXT.applied);
          return true;
        },
        (err) => {
          say(err.message);
          return false;
        },
      )
      .finally(() => lock(false));
  }

  // ----- Calibration: the raw-count switch is a driver write -----

  function switchRawMode(enabled) {
    const { busy, cal } = get();
    if (busy || cal.holding || cal.ending) return;
    lock(true, 'rawMode');
    call('raw_mode', { enabled })
      .then(
        (data) => {
          replace(data);
          calController.restartAfterRawMode();
          say(enabled ? 'Исходные отсчёты включены' : 'Исходные отсчёты отключены');
        },
        (err) => calController.showError(err.message),
      )
      .finally(() => lock(false));
  }

  return {
    init,
    refresh,
    draftChanged,
    apply,
    undo,
    changeSlot,
    pageShown,
    resetDevices,
    deviceApply,
    switchRawMode,
  };
})();
