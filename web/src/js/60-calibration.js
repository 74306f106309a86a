// ---------- Calibration ----------

const calibration = (() => {
  const state = {
    series: emptySeries(),
    sourceInfo: null, // raw-count information, reset by every adoption
  };
  let el = null;

  function emptySeries() {
    return { angles: [], correction: null, spread: null };
  }

  function showError(text) {
    if (!el.calError) return;
    el.calError.textContent = text;
    el.calError.hidden = !text;
  }

  // Every adoption starts a new series.
  function reset() {
    showError('');
    state.sourceInfo = null;
    state.series = emptySeries();
    render();
  }

  function render() {}

  function cancelHold() {}

  function focusRecord() {
    $('record')?.focus({ preventScroll: true });
  }

  function drawMouse() {}

  function bind() {
    el = lookup({ calError: 'calError' });
  }

  return { bind, render, reset, cancelHold, focusRecord, drawMouse };
})();
