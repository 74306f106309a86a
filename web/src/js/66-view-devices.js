// ---------- View: the devices page (per-mouse DPI, polling and switches) ----------

function devicesView() {
  const el = lookup({
    deviceSelect: 'deviceSelect',
    deviceScope: 'deviceScope',
    inputDpi: 'inputDpi',
    inputPolling: 'inputPolling',
    devEnabled: 'devEnabled',
    devTime: 'devTime',
    devOriginal: 'devOriginal',
    deviceError: 'deviceError',
    deviceApply: 'deviceApply',
    unread: 'deviceUnread',
    profile: 'deviceProfile',
    moving: 'deviceMoving',
    movingText: 'deviceMovingText',
    movingPick: 'deviceMovingPick',
  });
  const settings = [el.inputDpi, el.inputPolling, el.devEnabled, el.devTime, el.devOriginal];
  el.dirty = $('deviceDirty');
  // Another entry replaces the working copy: the chooser stays on the
  // current one until the action says otherwise.
  const list = chooser(el.deviceSelect, {
    caption: 'Конфигурация драйвера',
    onChoose: (value) => {
      list.setValue(String(store.get().devices.index));
      actions.chooseDevice(value);
    },
  });
  let shownRev = 0;

  // The controls are filled when the working copy starts again.
  function fill(state) {
    const { live, devices } = state;
    const entry = chosenDevice(state);
    if (!entry) return;
    // The entries are built once per state document.
    list.show(
      live.devices,
      () =>
        live.devices.map((item) => ({
          value: String(item.index),
          text: deviceName(item),
          hint: [item.index >= 0 && item.name ? shownText(item.id) : '', deviceProfileText(live, item)]
            .filter(Boolean)
            .join(' · '),
        })),
      String(devices.index),
    );
    el.deviceScope.textContent = entry.index < 0 ? DEVICE_TEXT.defaultScope : shownText(entry.id);
    // Without an answer from the driver its settings are unknown: the
    // controls stay empty rather than show zeros as if read.
    const unread = !isReady(state);
    for (const control of settings) control.disabled = unread;
    el.unread.textContent = unread ? DEVICE_TEXT.unread : '';
    el.unread.hidden = !unread;
    const { config } = entry;
    el.inputDpi.value = unread ? '' : String(config.dpi);
    el.inputPolling.value = unread ? '' : String(config.polling);
    el.devEnabled.checked = !unread && !config.disabled;
    el.devTime.checked = !unread && config.lock_time;
    el.devOriginal.checked = !unread && config.original;
  }

  // The write's progress shows on the button, as on the editor's apply.
  let working = false;
  function renderWorking(now) {
    if (now === working) return;
    working = now;
    el.deviceApply.classList.toggle('working', now);
    if (now) el.deviceApply.setAttribute('aria-busy', 'true');
    else el.deviceApply.removeAttribute('aria-busy');
    if (now) el.deviceApply.replaceChildren('Запись…');
    else el.deviceApply.replaceChildren(icon('check'), 'Применить к устройству');
  }

  // Which driver profile the chosen entry's mice use, and which mouse the
  // calibration saw move last (raw input is read only during its passes).
  function renderMice(state) {
    const entry = chosenDevice(state);
    if (!entry) return;
    el.profile.textContent = deviceProfileText(state.live, entry);
    const mouse = state.cal.mouse;
    const entryOf = mouse && state.live.devices.find((item) => item.index === mouse.device);
    el.moving.hidden = !entryOf;
    if (!entryOf) return;
    const here = entryOf.index === entry.index;
    const name = shownText(mouse.name) || shownText(mouse.id);
    const config = deviceName(entryOf);
    const who = (name ? `мышь «${name}»` : 'мышь') + (config !== name ? ` (конфигурация «${config}»)` : '');
    el.movingText.textContent = here
      ? `${who[0].toUpperCase()}${who.slice(1)} двигалась при последнем проходе калибровки.`
      : `При последнем проходе калибровки двигалась ${who}.`;
    el.movingPick.hidden = here;
    el.movingPick.dataset.index = String(entryOf.index);
  }

  function render(state) {
    const { devices } = state;
    if (!devices.edit) return;
    renderMice(state);
    if (devices.rev !== shownRev) {
      shownRev = devices.rev;
      fill(state);
      // The controls may say more than the stored settings (an empty box).
      if (isReady(state)) {
        edited();
        return;
      }
    }
    const unread = { error: '', dpiBad: false, pollingBad: false, dpiNote: '', pollingNote: '', sendable: false };
    const { error, dpiBad, pollingBad, dpiNote, pollingNote, sendable } = isReady(state) ? deviceCheck(state) : unread;
    el.deviceError.textContent = error;
    el.deviceError.hidden = !error;
    markInvalid(el.inputDpi, dpiBad);
    markInvalid(el.inputPolling, pollingBad);
    showFieldError(el.inputDpi, dpiNote);
    showFieldError(el.inputPolling, pollingNote);
    el.deviceApply.disabled = !sendable;
    renderWorking(state.origin === 'deviceApply');
    el.dirty.hidden = !isReady(state) || !deviceDirty(state);
  }

  // An empty box, or one with anything but digits, reads as not-a-number.
  // Unread settings are no edit.
  function edited() {
    if (!isReady(store.get())) return;
    actions.editDevice({
      ...store.get().devices.edit,
      dpi: readInteger(el.inputDpi.value),
      polling: readInteger(el.inputPolling.value),
      disabled: !el.devEnabled.checked,
      lock_time: el.devTime.checked,
      original: el.devOriginal.checked,
    });
  }

  function apply() {
    const hadFocus = document.activeElement === el.deviceApply;
    actions.deviceApply().then(() => {
      // The page was inert during the write; focus returns where the user was.
      if (hadFocus) (el.deviceApply.disabled ? list.control() : el.deviceApply).focus({ preventScroll: true });
    });
  }

  // Enter applies; with a refused number it goes to the first refused box.
  function enter(event) {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    const { dpiBad, pollingBad, sendable } = deviceCheck(store.get());
    const refused = dpiBad ? el.inputDpi : pollingBad ? el.inputPolling : null;
    if (refused) refused.focus();
    else if (sendable) apply();
  }

  for (const control of settings) {
    control.addEventListener('input', edited);
    control.addEventListener('change', edited);
    control.addEventListener('keydown', enter);
  }
  el.deviceApply.addEventListener('click', apply);
  // The button goes once its entry is chosen: the focus moves to the chooser.
  el.movingPick.addEventListener('click', () => {
    actions.chooseDevice(el.movingPick.dataset.index);
    if (el.movingPick.hidden) list.control().focus({ preventScroll: true });
  });

  store.subscribe(['devices', 'live', 'busy', 'origin'], render);
  store.subscribe(['cal'], (state) => {
    if (state.devices.edit) renderMice(state);
  });
}

VIEWS.push(devicesView);
