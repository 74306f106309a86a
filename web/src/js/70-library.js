// ---------- Profiles: presets, saved profiles, the save dialog ----------

// Descriptions of the built-in presets, by their position in the state.
const PRESET_NOTES = ['Плавный выход на предел', 'Равномерный рост множителя', 'Постоянная чувствительность'];

// The second preset's box is mint, so its line is drawn in the mint text colour.
const SPARK_TONES = ['--primary', '--mint-text', '--primary'];

// Input range of the preview curves, counts/ms, as the editor's plot uses.
const SPARK_RANGE = 50;

// Longest profile name the dialog lets the user type.
const NAME_MAX = 64;

const SPARK_GRID = { dark: '#ffffff20', light: '#55457728' };

const library = (() => {
  const state = {
    libraryRev: 0, // revision of profile-list renders; older replies are dropped
  };
  // Per preview canvas: the values to draw and the colour token of its line.
  const sparks = new WeakMap();
  let el = null;

  // ----- Profiles page -----

  function render() {
    const live = driverState.live();
    if (!live) return;
    const revision = ++state.libraryRev;
    el.factoryList.replaceChildren(...live.presets.map((preset, position) => presetCard(preset, position)));
    el.savedList.replaceChildren(element('p', 'saved-loading', 'Загрузка профилей…'));
    el.savedList.setAttribute('aria-busy', 'true');
    call('library').then(
      (list) => {
        if (revision !== state.libraryRev) return;
        showSaved(Array.isArray(list) ? list : []);
      },
      (err) => {
        if (revision !== state.libraryRev) return;
        const line = element('div', 'inline-error', err.message);
        line.setAttribute('role', 'status');
        el.savedList.replaceChildren(line);
        el.savedList.setAttribute('aria-busy', 'false');
      },
    );
  }

  function presetCard(preset, position) {
    const card = element('article', 'preset');
    const box = element('div', 'spark');
    const canvas = element('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    box.append(canvas);
    box.setAttribute('aria-busy', 'true');
    sparks.set(canvas, { values: null, tone: SPARK_TONES[position] ?? '--primary' });
    const open = button('В редактор', 'text', () => loadPreset(preset));
    open.append(icon('arrow-right'));
    open.setAttribute('aria-label', `В редактор: ${preset.name}`);
    card.append(box, element('h3', null, preset.name), element('p', 'preset-note', PRESET_NOTES[position] ?? ''), open);
    // A preview belongs to its own canvas: drawn whenever its reply arrives.
    call('curve', { slot: driverState.slot(), edit: preset.edit, range: SPARK_RANGE }).then(
      (values) => {
        sparks.get(canvas).values = Array.isArray(values) ? values : [];
        canvas.title = '';
        box.setAttribute('aria-busy', 'false');
        drawSpark(canvas);
      },
      (err) => {
        canvas.title = err.message;
        box.setAttribute('aria-busy', 'false');
      },
    );
    return card;
  }

  function showSaved(list) {
    el.savedList.setAttribute('aria-busy', 'false');
    if (list.length === 0) {
      const card = element('div', 'empty-card');
      const copy = element('div', 'saved-copy');
      copy.append(
        element('strong', null, 'Пока нет сохранённых профилей'),
        element('span', 'saved-meta', 'Сохраните текущие настройки, чтобы вернуться к ним позже.'),
      );
      card.append(icon('library'), copy);
      el.savedList.replaceChildren(card);
      return;
    }
    el.savedList.replaceChildren(...list.map(savedRow));
  }

  // Rows are cloned from one built once: long lists draw much faster so.
  let rowTemplate = null;

  function savedRow(entry) {
    if (!rowTemplate) {
      rowTemplate = element('div', 'saved-row');
      const tile = element('span', 'tile');
      tile.append(icon('layers'));
      const copy = element('div', 'saved-copy');
      copy.append(element('strong'), element('span', 'saved-meta'));
      rowTemplate.append(tile, copy, button('Открыть', 'outline'));
    }
    const row = rowTemplate.cloneNode(true);
    const [, copy, open] = row.children;
    const { edit } = entry;
    copy.firstChild.textContent = entry.name;
    copy.lastChild.textContent = `${displayMode(edit.x)} · ${fmt(edit.sensitivity)}× · ${degree(edit.rotation)}`;
    open.setAttribute('aria-label', `Открыть: ${entry.name}`);
    open.addEventListener('click', () => loadPreset(entry));
    return row;
  }

  // ----- Opening a profile or preset -----

  // The baseline stays, so the opened edit counts as a change until applied.
  function loadPreset(entry) {
    const open = () => {
      editor.open(entry.edit);
      frame.setPage('curve');
      // The button that opened it is on the page now hidden.
      editor.keepFocus();
      message(`Профиль «${entry.name}» открыт в редакторе`);
    };
    if (editor.isDirty()) {
      frame.confirmAction('Открыть профиль?', 'Текущая правка в редакторе будет заменена.', 'Открыть', open);
    } else {
      open();
    }
  }

  // ----- Save dialog -----

  function saveDialog() {
    const fault = editor.fault();
    if (!editor.draft() || fault) {
      message(fault || 'Проверьте параметры кривой');
      return;
    }
    const field = element('label', 'field');
    const input = element('input', 'dialog-input');
    input.type = 'text';
    input.maxLength = NAME_MAX;
    input.autocomplete = 'off';
    input.placeholder = 'Например, Рабочая мышь';
    input.id = 'profileName';
    const status = element('p', 'dialog-error');
    status.id = 'profileNameStatus';
    status.setAttribute('role', 'status');
    input.setAttribute('aria-describedby', status.id);
    field.append(element('span', null, 'Название профиля'), input);

    const save = button('Сохранить', 'primary', () => {
      const draft = editor.draft();
      if (!draft) return;
      save.disabled = true;
      status.textContent = '';
      input.removeAttribute('aria-invalid');
      call('save', { name: input.value, edit: draft })
        .then(
          () => {
            // The dialog may have been closed (Escape) and reused meanwhile.
            if (input.isConnected) frame.closeModal();
            message('Профиль сохранён');
            if (frame.currentPage() === 'library') render();
          },
          (err) => {
            status.textContent = err.message;
            input.setAttribute('aria-invalid', 'true');
          },
        )
        .finally(() => {
          save.disabled = false;
          if (input.isConnected && frame.modalOpen()) input.focus();
        });
    });
    input.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      event.preventDefault();
      if (!save.disabled) save.click();
    });
    frame.showModal('Сохранить профиль', [field, status], [button('Отмена', 'text', frame.closeModal), save]);
    input.focus();
  }

  // ----- Preview curves -----

  function drawSpark(canvas) {
    const spark = sparks.get(canvas);
    if (!spark?.values?.length) return;
    const surface = canvasContext(canvas);
    if (!surface) return;
    const { ctx, width, height } = surface;
    const { values } = spark;
    const ymax = Math.max(2, ...values);
    const dark = document.documentElement.dataset.theme === 'dark';

    ctx.lineWidth = 0.7;
    ctx.strokeStyle = dark ? SPARK_GRID.dark : SPARK_GRID.light;
    ctx.beginPath();
    for (let i = 1; i <= 4; i++) {
      const x = (width * i) / 5;
      ctx.moveTo(x, 8);
      ctx.lineTo(x, height - 8);
    }
    for (let i = 1; i <= 2; i++) {
      const y = (height * i) / 3;
      ctx.moveTo(8, y);
      ctx.lineTo(width - 8, y);
    }
    ctx.stroke();

    ctx.lineWidth = 2.8;
    ctx.lineJoin = 'round';
    ctx.strokeStyle = css(spark.tone);
    ctx.beginPath();
    const last = Math.max(values.length - 1, 1);
    values.forEach((value, i) => {
      const x = 10 + ((width - 20) * i) / last;
      const y = height - 12 - (value / ymax) * (height - 22);
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    });
    ctx.stroke();
  }

  function bind() {
    el = lookup({
      factoryList: 'factoryList',
      savedList: 'savedList',
      librarySave: 'librarySave',
    });
    el.librarySave.addEventListener('click', saveDialog);
    // The previews follow the grid's width; redrawn once per frame.
    let pending = false;
    const sizes = new ResizeObserver(() => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        for (const canvas of el.factoryList.querySelectorAll('.spark canvas')) drawSpark(canvas);
      });
    });
    sizes.observe(el.factoryList);
  }

  return { bind, render, saveDialog, loadPreset, drawSpark };
})();
