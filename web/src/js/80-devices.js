// ---------- Devices: per-mouse DPI, polling and switches ----------

// The driver stores DPI and polling as signed 32-bit integers.
const DEVICE_NUMBER_MAX = 2147483647;

const DEVICE_TEXT = {
  defaultName: 'По умолчанию',
  defaultScope: 'Применяется ко всем мышам без отдельной конфигурации в драйвере.',
  badNumbers: 'Укажите целые неотрицательные DPI и частоту.',
  lockNeedsPolling: 'Для фиксированного интервала укажите частоту опроса.',
  applied: 'Драйвер подтвердил параметры устройства',
};

function deviceName(entry) {
  if (entry.index < 0) return DEVICE_TEXT.defaultName;
  return entry.name || entry.id || `Устройство ${entry.index + 1}`;
}

function goodDeviceNumber(value) {
  return Number.isInteger(value) && value >= 0 && value <= DEVICE_NUMBER_MAX;
}

const devices = (() => {
  const state = {
    deviceIndex: -1, // index of the chosen entry
    deviceEdit: null, // working copy of the chosen entry's settings
  };
  let el = null;
  let list = null; // the device chooser

  function chosenEntry() {
    return driverState.live()?.devices.find((entry) => entry.index === state.deviceIndex) ?? null;
  }

  // Unsent changes are dropped: the working copy starts again from the state.
  function render() {
    const live = driverState.live();
    if (!live?.devices?.length) return;
    const entry = chosenEntry() ?? live.devices[0];
    state.deviceIndex = entry.index;
    state.deviceEdit = clone(entry.config);
    // The entries are built once per state document.
    list.show(
      live.devices,
      () =>
        live.devices.map((item) => ({
          value: String(item.index),
          text: deviceName(item),
          hint: item.index >= 0 && item.name ? item.id : '',
        })),
      String(entry.index),
    );
    el.deviceScope.textContent = entry.index < 0 ? DEVICE_TEXT.defaultScope : entry.id;
    const { config } = entry;
    el.inputDpi.value = String(config.dpi);
    el.inputPolling.value = String(config.polling);
    el.devEnabled.checked = !config.disabled;
    el.devTime.checked = config.lock_time;
    el.devOriginal.checked = config.original;
    deviceChanged();
  }

  function deviceChanged() {
    const edit = state.deviceEdit;
    if (!edit) return;
    // An empty or unreadable box reads as not-a-number.
    edit.dpi = el.inputDpi.valueAsNumber;
    edit.polling = el.inputPolling.valueAsNumber;
    edit.disabled = !el.devEnabled.checked;
    edit.lock_time = el.devTime.checked;
    edit.original = el.devOriginal.checked;

    const dpiBad = !goodDeviceNumber(edit.dpi);
    const pollingBad = !goodDeviceNumber(edit.polling);
    const lockBad = edit.lock_time && edit.polling === 0;
    let error = '';
    if (dpiBad || pollingBad) error = DEVICE_TEXT.badNumbers;
    if (lockBad) error = DEVICE_TEXT.lockNeedsPolling;
    el.deviceError.textContent = error;
    el.deviceError.hidden = !error;
    markInvalid(el.inputDpi, dpiBad);
    markInvalid(el.inputPolling, pollingBad || lockBad);

    const stored = chosenEntry()?.config;
    el.deviceApply.disabled =
      error !== '' ||
      frame.isBusy() ||
      !driverState.ready() ||
      !stored ||
      JSON.stringify(edit) === JSON.stringify(stored);
  }

  function markInvalid(input, bad) {
    if (bad) input.setAttribute('aria-invalid', 'true');
    else input.removeAttribute('aria-invalid');
  }

  function choose(value) {
    state.deviceIndex = Number(value);
    render();
  }

  function apply() {
    if (frame.isBusy() || !state.deviceEdit || el.deviceApply.disabled) return;
    const hadFocus = document.activeElement === el.deviceApply;
    frame.lock(true);
    deviceChanged();
    call('device_apply', { index: state.deviceIndex, config: state.deviceEdit })
      .then(
        (data) => {
          // The editor's draft stays; only the driver's picture changes.
          driverState.replace(data);
          calibration.reset();
          render();
          message(DEVICE_TEXT.applied);
        },
        (err) => message(err.message),
      )
      .finally(() => {
        frame.lock(false);
        deviceChanged();
        // The page was inert during the write; focus returns where the user was.
        if (hadFocus) (el.deviceApply.disabled ? list.control() : el.deviceApply).focus({ preventScroll: true });
      });
  }

  function bind() {
    el = lookup({
      deviceSelect: 'deviceSelect',
      deviceScope: 'deviceScope',
      inputDpi: 'inputDpi',
      inputPolling: 'inputPolling',
      devEnabled: 'devEnabled',
      devTime: 'devTime',
      devOriginal: 'devOriginal',
      deviceError: 'deviceError',
      deviceApply: 'deviceApply',
    });
    for (const control of [el.inputDpi, el.inputPolling, el.devEnabled, el.devTime, el.devOriginal]) {
      control.addEventListener('input', deviceChanged);
      control.addEventListener('change', deviceChanged);
    }
    list = chooser(el.deviceSelect, { caption: 'Конфигурация драйвера', onChoose: choose });
    el.deviceApply.addEventListener('click', apply);
  }

  return { bind, render };
})();
