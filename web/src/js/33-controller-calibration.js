// ---------- Controller: the calibration series on the native side ----------
//
// Passes, their live trace, the measured mouse and the raw-count state. Like
// the main controller it only calls the native side and writes the store;
// `calToken` and `sourceRev` drop replies that are no longer current.

const PASS_CANCELLED = 'Проход прерван. Повторите движение.';
// While a pass is recorded its trace is asked for again this long after the
// last answer: about a frame, and never more than one request at a time.
const TRACE_POLL_MS = 40;

const calController = (() => {
  const { call } = calls;
  const { get, set } = store;

  let calToken = 0;
  let sourceRev = 0; // raw-count replies from before an adoption or a switch are dropped
  let pollTimer = 0;

  function setCal(patch) {
    set((s) => ({ cal: { ...s.cal, ...patch } }));
  }

  function showError(text) {
    setCal({ error: text });
  }

  function stopPolling() {
    clearTimeout(pollTimer);
    pollTimer = 0;
  }

  // Every adoption starts a new series; the native side has dropped its own,
  // so replies still on their way belong to nothing.
  function reset() {
    calToken += 1;
    sourceRev += 1;
    stopPolling();
    set({ cal: emptyCal() });
  }

  // After the raw-count switch the series starts again; the mouse stays known.
  function restartAfterRawMode() {
    calToken += 1;
    sourceRev += 1;
    stopPolling();
    setCal({ series: emptySeries(), error: '', pass: null, refusal: null });
    fetchSource();
  }

  // Not tied to the pass: the next pass may well start before the answer.
  function fetchSource() {
    const rev = sourceRev;
    call('cal_source').then(
      (info) => {
        if (rev === sourceRev) setCal({ sourceInfo: info ?? null });
      },
      (err) => {
        if (rev === sourceRev) setCal({ error: err.message });
      },
    );
  }

  // The mouse the calibration saw last, for the devices page.
  function fetchReport() {
    const rev = sourceRev;
    call('cal_state').then(
      (report) => {
        if (rev === sourceRev) setCal({ mouse: report?.mouse ?? null });
      },
      () => {},
    );
  }

  function passOf(report) {
    return { trace: Array.isArray(report.trace) ? report.trace : [], angle: report.angle ?? null, active: !!report.active };
  }

  // While the pass of `token` is held, its trace follows the mouse.
  function poll(token) {
    pollTimer = 0;
    call('cal_state').then(
      (report) => {
        if (token !== calToken || !get().cal.holding) return;
        setCal({ pass: passOf(report), mouse: report.mouse ?? null });
        pollTimer = setTimeout(() => poll(token), TRACE_POLL_MS);
      },
      () => {},
    );
  }

  function beginHold() {
    if (!calCanBegin(get())) return;
    calToken += 1;
    const token = calToken;
    stopPolling();
    setCal({ holding: true, error: '', pass: { trace: [], angle: null, active: true }, refusal: null });
    call('cal_start', { slot: get().slot }).then(
      () => {
        if (token === calToken && get().cal.holding) poll(token);
      },
      (err) => {
        if (token === calToken) setCal({ holding: false, pass: null, error: err.message });
      },
    );
  }

  // The pass as it ended, and when it was refused for another driver
  // profile, which mouse and profile that was.
  function settleReport(token, refused) {
    return call('cal_state').then(
      (report) => {
        if (token !== calToken) return;
        setCal({
          pass: passOf(report),
          mouse: report.mouse ?? null,
          refusal: refused && report.refused ? report.refused : null,
        });
      },
      () => {},
    );
  }

  // Resolves to whether this pass's result is the one shown.
  function finishHold() {
    if (!get().cal.holding) return Promise.resolve(false);
    stopPolling();
    setCal({ holding: false, ending: true });
    const token = calToken;
    let refused = false;
    return call('cal_end')
      .then(
        (series) => {
          if (token === calToken) setCal({ series });
        },
        (err) => {
          refused = true;
          if (token === calToken) setCal({ error: err.message });
        },
      )
      .then(() => (token === calToken ? settleReport(token, refused) : null))
      .then(() => {
        // A newer pass owns `ending` now.
        if (token !== calToken) return false;
        setCal({ ending: false });
        fetchSource();
        return true;
      });
  }

  function cancelHold() {
    const { cal } = get();
    if (!cal.holding && !cal.ending) return;
    calToken += 1;
    stopPolling();
    call('cal_cancel').catch(() => {});
    setCal({ holding: false, ending: false, error: PASS_CANCELLED, pass: null });
  }

  // Resolves to whether the series starts again.
  function restartCalibration() {
    cancelHold();
    return call('cal_reset').then(
      () => {
        setCal({ series: emptySeries(), error: '', pass: null, refusal: null });
        return true;
      },
      (err) => {
        setCal({ error: err.message });
        return false;
      },
    );
  }

  return {
    reset,
    restartAfterRawMode,
    showError,
    fetchReport,
    beginHold,
    finishHold,
    cancelHold,
    restartCalibration,
  };
})();
