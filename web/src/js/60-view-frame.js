// ---------- View: the frame (status, notice, navigation, theme, snack bar, busy lock) ----------
//
// Knows the page sections only by their ids (`page-<key>`): what fills them
// is each section's own view.

const STATUS_TEXT = {
  [STATUS.READY]: 'Драйвер подключён',
  [STATUS.MISSING]: 'Без драйвера',
  [STATUS.ERROR]: 'Ошибка драйвера',
};

const SNACK_MS = 4300;
// A snack bar with a button (undo) gives the user longer to reach it.
const SNACK_ACTION_MS = 10000;

// The notice above every page while the driver cannot be used.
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

function frameView() {
  const el = lookup({
    driverBtn: 'driverBtn',
    statusText: 'statusText',
    snack: 'snack',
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
  el.lockable = [...document.querySelectorAll('.page, .driver-notice, .rail nav, .rail-foot, .topbar')];
  let snackTimer = 0;

  // ----- Status pill and notice -----

  // A device freed under unsent changes waits for the user; the pill says
  // what the notice says.
  function renderStatus({ live, connection, freed }) {
    if (!live) {
      el.statusText.textContent = connection === 'failed' ? 'Нет связи' : 'Подключение…';
      return;
    }
    const { status } = live;
    const kind = status?.kind;
    el.driverBtn.classList.toggle('ready', kind === STATUS.READY);
    el.statusText.textContent = freed ? NOTICE.freed.title : (STATUS_TEXT[kind] ?? 'Ошибка драйвера');
    el.driverBtn.title = status?.detail ?? '';
  }

  function renderNotice({ live, freed }) {
    const status = live?.status;
    const kind = status?.kind;
    if (!kind || kind === STATUS.READY) {
      el.notice.hidden = true;
      return;
    }
    let title;
    const lines = [];
    if (freed) {
      title = NOTICE.freed.title;
      lines.push(NOTICE.freed.text);
    } else if (kind === STATUS.MISSING) {
      title = NOTICE.missing.title;
      lines.push(status.detail, NOTICE.missing.example(live.presets?.[0]?.name ?? ''));
    } else if (deviceBusy(status)) {
      title = NOTICE.busy.title;
      lines.push(status.detail, NOTICE.busy.retry);
    } else {
      title = NOTICE.error.title;
      lines.push(status.detail);
    }
    el.noticeTitle.textContent = title;
    el.noticeText.replaceChildren(...lines.filter(Boolean).map((line) => element('span', null, line)));
    el.notice.classList.toggle('freed', freed);
    el.notice.hidden = false;
  }

  // A large configuration takes seconds to read and send: the pill turns and
  // a bar runs under the top bar until the state document is in.
  function renderLoading({ loads }) {
    const busy = loads > 0;
    el.driverBtn.classList.toggle('loading', busy);
    if (busy) el.driverBtn.setAttribute('aria-busy', 'true');
    else el.driverBtn.removeAttribute('aria-busy');
    el.loadBar.hidden = !busy;
  }

  // ----- Snack bar -----

  function renderSnack({ snack }) {
    if (!snack.serial) return;
    clearTimeout(snackTimer);
    snackTimer = 0;
    el.snack.textContent = snack.text;
    // An empty text clears an older message (a write starting does that).
    if (!snack.text) {
      el.snack.hidden = true;
      return;
    }
    if (snack.action) {
      const { run } = snack.action;
      el.snack.append(
        button(snack.action.label, 'text snack-action', () => {
          hideSnack(true);
          run();
        }),
      );
    }
    el.snack.hidden = false;
    snackTimer = setTimeout(hideSnack, snack.action ? SNACK_ACTION_MS : SNACK_MS);
  }

  // A snack bar's button holding the focus or the pointer stays until left.
  function hideSnack(now = false) {
    clearTimeout(snackTimer);
    snackTimer = 0;
    const action = el.snack.querySelector('.snack-action');
    if (!now && action && (action === document.activeElement || action.matches(':hover'))) {
      snackTimer = setTimeout(hideSnack, SNACK_MS);
      return;
    }
    el.snack.hidden = true;
  }

  // ----- Theme, page and lock -----

  function renderTheme({ dark }) {
    document.documentElement.dataset.theme = dark ? 'dark' : 'light';
    el.themeBtn.replaceChildren(icon(dark ? 'moon' : 'sun'));
    el.themeBtn.setAttribute('aria-label', dark ? 'Включить светлую тему' : 'Включить тёмную тему');
  }

  function renderPage({ page }) {
    for (const name of Object.keys(PAGES)) $(`page-${name}`).hidden = name !== page;
    for (const nav of el.navs) {
      const current = nav.dataset.page === page;
      nav.classList.toggle('active', current);
      if (current) nav.setAttribute('aria-current', 'page');
      else nav.removeAttribute('aria-current');
    }
    const { title, subtitle, headActions } = PAGES[page];
    el.pageTitle.textContent = title;
    el.crumbPage.textContent = title;
    el.pageSub.textContent = subtitle;
    el.curveActions.hidden = !headActions;
    window.scrollTo(0, 0);
  }

  function renderLock({ busy }) {
    for (const region of el.lockable) region.inert = busy;
  }

  for (const placeholder of document.querySelectorAll('[data-icon]')) {
    placeholder.replaceWith(icon(placeholder.dataset.icon));
  }
  document.addEventListener('click', (event) => {
    const target = event.target.closest?.('[data-page]');
    if (target) actions.setPage(target.dataset.page);
  });
  $('helpBtn').addEventListener('click', () => actions.openHelp(false));
  el.driverBtn.addEventListener('click', () => actions.openHelp(true));
  el.themeBtn.addEventListener('click', actions.toggleTheme);
  $('noticeRefresh').addEventListener('click', actions.requestRefresh);

  store.subscribe(['live', 'connection', 'freed'], renderStatus);
  store.subscribe(['live', 'freed'], renderNotice);
  store.subscribe(['loads'], renderLoading);
  store.subscribe(['snack'], renderSnack);
  store.subscribe(['dark'], renderTheme);
  store.subscribe(['page'], renderPage);
  store.subscribe(['busy'], renderLock);
}

VIEWS.push(frameView);
