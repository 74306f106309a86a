// ---------- Frame: status, navigation, theme, dialog, snack bar, help, busy lock ----------

const PAGES = {
  curve: { title: 'Кривая отклика', subtitle: 'Настройте чувствительность мыши на разных скоростях движения.' },
  cal: { title: 'Калибровка сенсора', subtitle: 'Измерьте отклонение от горизонтали при привычном хвате мыши.' },
  library: { title: 'Профили', subtitle: 'Храните свои настройки и сравнивайте разные варианты отклика.' },
  devices: { title: 'Устройства', subtitle: 'Укажите, как драйвер обрабатывает данные вашей мыши.' },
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

const SNACK_MS = 4300;

// What the native side says while another program holds the driver's
// device; the page retries the connection by itself in that state.
const DEVICE_BUSY = 'Драйвер занят. Закройте другой редактор и обновите подключение.';
const RETRY_MS = 3000;

// The notice above the editor while the driver cannot be used.
const NOTICE = {
  missing: {
    title: 'Драйвер Glissor не найден',
    example: (name) => `Пока в редакторе пример настроек «${name}»: его можно изучить и сохранить как профиль, но не применить.`,
  },
  busy: {
    title: 'Драйвер занят другой программой',
    retry: 'Подключение повторяется автоматически.',
  },
  error: { title: 'Драйвер недоступен' },
  freed: {
    title: 'Драйвер освободился',
    text: 'Обновите подключение, чтобы загрузить его настройки. Текущая правка будет заменена.',
  },
};

const frame = (() => {
  const state = {
    page: 'curve',
    busy: false, // a driver write is under way
    dark: false,
    snackTimer: 0,
    resizePending: false,
    origin: null, // the button that started the running write
    retryTimer: 0, // the next automatic refresh while the device is busy
    retrying: false, // an automatic refresh is in flight
    freed: false, // the device became free while the editor held changes
    loads: 0, // reads of the driver's state under way (init, refresh)
  };
  let el = null;

  // ----- Status pill -----

  function showStatus(status) {
    const kind = status?.kind;
    el.driverBtn.classList.toggle('ready', kind === 'ready');
    el.statusText.textContent = STATUS_TEXT[kind] ?? 'Ошибка драйвера';
    el.driverBtn.title = status?.detail ?? '';
    state.freed = false;
    showNotice(status);
    if (deviceBusy(status)) scheduleRetry();
    else stopRetry();
  }

  function deviceBusy(status) {
    return status?.kind === 'error' && status.detail === DEVICE_BUSY;
  }

  // ----- Driver notice -----

  function showNotice(status) {
    const kind = status?.kind;
    if (!kind || kind === 'ready') {
      el.notice.hidden = true;
      return;
    }
    let title;
    const lines = [];
    if (state.freed) {
      title = NOTICE.freed.title;
      lines.push(NOTICE.freed.text);
    } else if (kind === 'missing') {
      title = NOTICE.missing.title;
      lines.push(status.detail, NOTICE.missing.example(driverState.live()?.presets?.[0]?.name ?? ''));
    } else if (deviceBusy(status)) {
      title = NOTICE.busy.title;
      lines.push(status.detail, NOTICE.busy.retry);
    } else {
      title = NOTICE.error.title;
      lines.push(status.detail);
    }
    el.noticeTitle.textContent = title;
    el.noticeText.replaceChildren(...lines.filter(Boolean).map((line) => element('span', null, line)));
    el.notice.classList.toggle('freed', state.freed);
    el.notice.hidden = false;
  }

  // ----- Automatic reconnection while the device is busy -----

  // A plain refresh every few seconds, one at a time. A reply still busy
  // changes nothing (the editor keeps what the user typed); a free device is
  // adopted, unless that would throw away changes: then the notice asks.
  function scheduleRetry() {
    if (state.retryTimer || state.retrying) return;
    state.retryTimer = setTimeout(retry, RETRY_MS);
  }

  function stopRetry() {
    clearTimeout(state.retryTimer);
    state.retryTimer = 0;
  }

  function retry() {
    state.retryTimer = 0;
    if (!deviceBusy(driverState.live()?.status)) return;
    if (state.busy) {
      scheduleRetry();
      return;
    }
    state.retrying = true;
    call('refresh')
      .then(
        (data) => {
          state.retrying = false;
          if (!deviceBusy(driverState.live()?.status)) return; // adopted meanwhile
          if (deviceBusy(data.status)) {
            scheduleRetry();
          } else if (editor.isDirty()) {
            state.freed = true;
            showNotice(driverState.live().status);
          } else {
            driverState.adopt(data, 0);
            message('Данные драйвера обновлены');
          }
        },
        () => {
          state.retrying = false;
          if (deviceBusy(driverState.live()?.status)) scheduleRetry();
        },
      );
  }

  // A large configuration takes seconds to read and send: the pill turns and
  // a bar runs under the top bar until the state document is in.
  function loading(on) {
    state.loads = Math.max(0, state.loads + (on ? 1 : -1));
    const busy = state.loads > 0;
    el.driverBtn.classList.toggle('loading', busy);
    if (busy) el.driverBtn.setAttribute('aria-busy', 'true');
    else el.driverBtn.removeAttribute('aria-busy');
    el.loadBar.hidden = !busy;
  }

  function showStatusText(text) {
    el.statusText.textContent = text;
  }

  // ----- Snack bar -----

  function message(text) {
    el.snack.textContent = text;
    el.snack.hidden = false;
    clearTimeout(state.snackTimer);
    state.snackTimer = setTimeout(() => {
      el.snack.hidden = true;
      state.snackTimer = 0;
    }, SNACK_MS);
  }

  // ----- Dialog -----

  function showModal(title, content, actions = []) {
    el.modalTitle.textContent = title;
    el.modalBody.replaceChildren(...[content].flat().filter((part) => part != null));
    el.modalActions.replaceChildren(...actions);
    if (!el.modal.open) el.modal.showModal();
  }

  function closeModal() {
    if (el.modal.open) el.modal.close();
  }

  function modalOpen() {
    return el.modal.open;
  }

  // A click on the dialog element itself outside its box is a click on the
  // backdrop; clicks in its padding also target the dialog, but land inside the box.
  function backdropClick(event) {
    if (event.target !== el.modal) return;
    const box = el.modal.getBoundingClientRect();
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

  // ----- Help and refresh -----

  function help(driver) {
    const body = element('div', 'dialog-copy');
    if (driver) {
      body.append(element('p', null, driverState.live()?.status?.detail || 'Связь с приложением пока не установлена.'));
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
    if (editor.isDirty()) {
      confirmAction('Обновить настройки?', 'Текущая правка будет заменена данными драйвера.', 'Обновить', refresh);
    } else {
      refresh();
    }
  }

  function refresh() {
    loading(true);
    call('refresh')
      .then(
        (data) => {
          driverState.adopt(data, 0);
          message('Данные драйвера обновлены');
        },
        (err) => message(err.message),
      )
      .finally(() => loading(false));
  }

  // ----- Theme -----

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
    document.documentElement.dataset.theme = state.dark ? 'dark' : 'light';
    el.themeBtn.replaceChildren(icon(state.dark ? 'moon' : 'sun'));
    el.themeBtn.setAttribute('aria-label', state.dark ? 'Включить светлую тему' : 'Включить тёмную тему');
    redraw();
  }

  function toggleTheme() {
    state.dark = !state.dark;
    try {
      localStorage.setItem('theme', state.dark ? 'dark' : 'light');
    } catch {
      // Not remembered; the page still switches.
    }
    applyTheme();
  }

  // ----- Navigation -----

  function setPage(key) {
    if (state.busy || !(key in PAGES)) return;
    if (state.page === 'cal' && key !== 'cal') calibration.cancelHold();
    state.page = key;
    for (const name of Object.keys(PAGES)) $(`page-${name}`).hidden = name !== key;
    for (const nav of el.navs) {
      const current = nav.dataset.page === key;
      nav.classList.toggle('active', current);
      if (current) nav.setAttribute('aria-current', 'page');
      else nav.removeAttribute('aria-current');
    }
    const { title, subtitle } = PAGES[key];
    el.pageTitle.textContent = title;
    el.crumbPage.textContent = title;
    el.pageSub.textContent = subtitle;
    el.curveActions.hidden = key !== 'curve';
    renderPage();
    if (key === 'cal') requestAnimationFrame(() => calibration.focusRecord());
    window.scrollTo(0, 0);
    requestAnimationFrame(redraw);
  }

  function currentPage() {
    return state.page;
  }

  // The shown page follows a new state document.
  function renderPage() {
    if (state.page === 'cal') calibration.render();
    else if (!driverState.live()) return;
    else if (state.page === 'devices') devices.render();
    else if (state.page === 'library') library.render();
  }

  // ----- Busy lock -----

  // `origin`, the button that started the write, shows the progress.
  function lock(on, origin = null) {
    state.busy = on;
    for (const region of el.lockable) region.inert = on;
    if (state.origin) {
      state.origin.classList.remove('working');
      state.origin.removeAttribute('aria-busy');
    }
    state.origin = on ? origin : null;
    if (state.origin) {
      state.origin.classList.add('working');
      state.origin.setAttribute('aria-busy', 'true');
    }
    editor.renderButtons();
  }

  function isBusy() {
    return state.busy;
  }

  // ----- Canvases -----

  function redraw() {
    plot.draw();
    for (const canvas of document.querySelectorAll('canvas.mouse-drawing')) calibration.drawMouse(canvas);
    for (const canvas of document.querySelectorAll('.spark canvas')) library.drawSpark(canvas);
  }

  // Redraws once per frame, whatever number of canvases changed size.
  function watchSizes() {
    const observer = new ResizeObserver(() => {
      if (state.resizePending) return;
      state.resizePending = true;
      requestAnimationFrame(() => {
        state.resizePending = false;
        redraw();
      });
    });
    for (const canvas of document.querySelectorAll('#plot, canvas.mouse-drawing')) observer.observe(canvas);
  }

  function bind() {
    el = lookup({
      driverBtn: 'driverBtn',
      statusText: 'statusText',
      snack: 'snack',
      modal: 'modal',
      modalTitle: 'modalTitle',
      modalBody: 'modalBody',
      modalActions: 'modalActions',
      themeBtn: 'themeBtn',
      pageTitle: 'pageTitle',
      crumbPage: 'crumbPage',
      pageSub: 'pageSub',
      curveActions: 'curveActions',
      notice: 'driverNotice',
      noticeTitle: 'noticeTitle',
      noticeText: 'noticeText',
      loadBar: 'loadBar',
    });
    el.navs = [...document.querySelectorAll('.nav')];
    el.lockable = [...document.querySelectorAll('.page, .rail nav, .rail-foot, .topbar')];
    for (const placeholder of document.querySelectorAll('[data-icon]')) {
      placeholder.replaceWith(icon(placeholder.dataset.icon));
    }
    document.addEventListener('click', (event) => {
      const target = event.target.closest?.('[data-page]');
      if (target) setPage(target.dataset.page);
    });
    $('helpBtn').addEventListener('click', () => help(false));
    el.driverBtn.addEventListener('click', () => help(true));
    el.themeBtn.addEventListener('click', toggleTheme);
    $('noticeRefresh').addEventListener('click', requestRefresh);
    $('closeModal').addEventListener('click', closeModal);
    el.modal.addEventListener('click', backdropClick);
    watchSizes();
    state.dark = storedDark();
    applyTheme();
  }

  return {
    bind,
    showStatus,
    showStatusText,
    loading,
    message,
    showModal,
    closeModal,
    modalOpen,
    confirmAction,
    requestRefresh,
    setPage,
    currentPage,
    renderPage,
    lock,
    isBusy,
    redraw,
  };
})();

const message = frame.message;
