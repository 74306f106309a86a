// ---------- View: the profiles page (presets and saved profiles) ----------

// Descriptions of the built-in presets, by their position in the state.
const PRESET_NOTES = ['Плавный выход на предел', 'Равномерный рост множителя', 'Постоянная чувствительность'];

// The second preset's box is mint, so its line is drawn in the mint text colour.
const SPARK_TONES = ['--primary', '--mint-text', '--primary'];

// Rows drawn at once; more come by «Показать ещё», so a long list costs
// no more to filter than a short one.
const SAVED_PAGE = 100;

const SAVED_DATE = new Intl.DateTimeFormat('ru-RU', {
  day: 'numeric',
  month: 'long',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});
const SAVED_ORDER = new Intl.Collator('ru', { sensitivity: 'base', numeric: true });

// Text as the filter compares it: lower case, without accents («ё» is «е»).
function foldText(text) {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLocaleLowerCase('ru');
}

function libraryView() {
  const el = lookup({
    factoryList: 'factoryList',
    savedList: 'savedList',
    savedTools: 'savedTools',
    savedFind: 'savedFind',
    savedSort: 'savedSort',
    savedCount: 'savedCount',
    savedMore: 'savedMore',
    librarySave: 'librarySave',
    compareCard: 'compareCard',
  });
  const compareHome = el.compareCard.previousElementSibling; // where the card waits while hidden
  let shownRev = -1; // the list revision whose cards are built
  let cards = []; // per preset: { box, canvas, tone, values }
  let rowTemplate = null; // rows are cloned from one built once: long lists draw much faster so

  function presetCard(preset, position) {
    const card = element('article', 'preset');
    const box = element('div', 'spark');
    const canvas = element('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    box.append(canvas);
    box.setAttribute('aria-busy', 'true');
    const open = button('В редактор', 'text', () => actions.openEntry(preset));
    open.append(icon('arrow-right'));
    open.setAttribute('aria-label', `В редактор: ${preset.name}`);
    card.append(box, element('h3', null, preset.name), element('p', 'preset-note', PRESET_NOTES[position] ?? ''), open);
    cards.push({ box, canvas, tone: SPARK_TONES[position] ?? '--primary', values: null, shown: null });
    return card;
  }

  // A preview belongs to its own card: drawn whenever its reply arrives.
  function renderPreviews(previews) {
    previews.forEach((preview, position) => {
      const card = cards[position];
      if (!card || !preview || card.shown === preview) return;
      card.shown = preview;
      card.box.setAttribute('aria-busy', 'false');
      card.canvas.title = preview.error;
      card.values = preview.values;
      drawSpark(card.canvas, card.values, card.tone);
    });
  }

  function emptyCard(title, note) {
    const card = element('div', 'empty-card');
    const copy = element('div', 'saved-copy');
    copy.append(element('strong', null, title), element('span', 'saved-meta', note));
    card.append(icon('library'), copy);
    return card;
  }

  // ----- Saved profiles -----

  // Per listing: the entries in both orders and each one's folded text, built
  // once, so a keystroke in the filter only compares strings.
  let listing = null; // { saved, byName, byDate, folded: Map(entry → text) }
  let rows = new Map(); // entry → its row, built when first shown
  const rowEntry = new WeakMap(); // row → entry, for the list's one click handler
  let limit = SAVED_PAGE;
  let matches = [];

  function index(saved) {
    const folded = new Map(saved.map((entry) => [entry, foldText(`${entry.name} ${entry.profile ?? ''}`)]));
    const byName = [...saved].sort((a, b) => SAVED_ORDER.compare(a.name, b.name) || b.saved - a.saved);
    const byDate = [...saved].sort((a, b) => b.saved - a.saved || SAVED_ORDER.compare(a.name, b.name));
    return { saved, byName, byDate, folded };
  }

  function savedRow(entry) {
    if (!rowTemplate) {
      rowTemplate = element('div', 'saved-row');
      const tile = element('span', 'tile');
      tile.append(icon('layers'));
      const copy = element('div', 'saved-copy');
      copy.append(element('strong'), element('span', 'saved-meta'), element('span', 'saved-meta saved-origin'));
      const tools = element('div', 'saved-actions');
      const compare = button('Сравнить', 'text');
      compare.setAttribute('aria-expanded', 'false');
      compare.setAttribute('aria-controls', 'compareCard');
      tools.append(compare, button('Открыть', 'outline'), button('Открыть и применить', 'text'));
      rowTemplate.append(tile, copy, tools);
    }
    const row = rowTemplate.cloneNode(true);
    const [, copy, tools] = row.children;
    const [name, values, origin] = copy.children;
    const { edit } = entry;
    // Names come from files: control codes and direction marks are shown, not obeyed.
    const shown = shownText(entry.name);
    name.textContent = shown;
    values.textContent = `${displayMode(edit.x)} · ${fmt(edit.sensitivity)}× · ${degree(edit.rotation)}`;
    const from = entry.profile == null ? '' : ` · профиль драйвера «${shownText(entry.profile)}»`;
    origin.textContent = `Сохранён ${SAVED_DATE.format(entry.saved)}${from}`;
    const [compare, open, openApply] = tools.children;
    row.dataset.key = compareKey(entry);
    compare.dataset.act = 'compare';
    compare.setAttribute('aria-label', `Сравнить с правкой: ${shown}`);
    open.dataset.act = 'open';
    open.setAttribute('aria-label', `Открыть: ${shown}`);
    openApply.dataset.act = 'apply';
    openApply.setAttribute('aria-label', `Открыть и применить: ${shown}`);
    // The last-applied record has no file of its own: it is neither renamed nor deleted.
    if (entry.file) {
      row.dataset.file = entry.file;
      const rename = button('Переименовать', 'text');
      rename.dataset.act = 'rename';
      rename.setAttribute('aria-label', `Переименовать: ${shown}`);
      const remove = button('Удалить', 'text danger');
      remove.dataset.act = 'delete';
      remove.setAttribute('aria-label', `Удалить: ${shown}`);
      tools.append(rename, remove);
    }
    rowEntry.set(row, entry);
    return row;
  }

  function rowOf(entry) {
    let row = rows.get(entry);
    if (!row) {
      row = savedRow(entry);
      rows.set(entry, row);
    }
    return row;
  }

  function filtered(find) {
    const words = foldText(find.query).split(/\s+/).filter(Boolean);
    const ordered = find.sort === 'date' ? listing.byDate : listing.byName;
    if (!words.length) return ordered;
    return ordered.filter((entry) => {
      const text = listing.folded.get(entry);
      return words.every((word) => text.includes(word));
    });
  }

  function renderSaved({ library, libraryFind, rename }) {
    const { saved, error } = library;
    el.savedMore.hidden = true;
    if (error) {
      const line = element('div', 'inline-error', error);
      line.setAttribute('role', 'status');
      el.savedList.replaceChildren(line);
      el.savedList.setAttribute('aria-busy', 'false');
      el.savedTools.hidden = true;
      return;
    }
    if (!saved) {
      el.savedList.setAttribute('aria-busy', 'true');
      if (listing) return; // a listing again: the rows shown stay until it arrives
      el.savedList.replaceChildren(element('p', 'saved-loading', 'Загрузка профилей…'));
      el.savedTools.hidden = true;
      return;
    }
    el.savedList.setAttribute('aria-busy', 'false');
    if (listing?.saved !== saved) {
      listing = index(saved);
      rows = new Map();
    }
    el.savedTools.hidden = saved.length === 0;
    if (!saved.length) {
      el.savedList.replaceChildren(
        emptyCard('Пока нет сохранённых профилей', 'Сохраните текущие настройки, чтобы вернуться к ним позже.'),
      );
      return;
    }
    matches = filtered(libraryFind);
    el.savedCount.textContent = libraryFind.query.trim()
      ? `Найдено: ${matches.length} из ${saved.length}`
      : `Сохранено профилей: ${saved.length}`;
    if (!matches.length) {
      el.savedList.replaceChildren(emptyCard('Ничего не найдено', 'Измените запрос или очистите поле поиска.'));
      return;
    }
    const shown = matches.slice(0, limit);
    el.savedList.replaceChildren(...shown.map(rowOf));
    const rest = matches.length - shown.length;
    el.savedMore.hidden = rest <= 0;
    el.savedMore.textContent = `Показать ещё ${Math.min(rest, SAVED_PAGE)} из ${rest}`;
    renderRename({ rename });
    placeCompare(store.get());
  }

  // ----- The compared row -----

  // The comparison card opens under its row while the row is shown; the
  // compare view fills it.
  function placeCompare({ compare, page }) {
    let chosen = null;
    for (const row of el.savedList.querySelectorAll('.saved-row')) {
      const on = compare?.key === row.dataset.key;
      row.classList.toggle('comparing', on);
      row.querySelector('[data-act="compare"]').setAttribute('aria-expanded', String(on));
      if (on) chosen = row;
    }
    if (chosen) {
      if (chosen.nextElementSibling !== el.compareCard) chosen.after(el.compareCard);
    } else if (el.compareCard.parentElement !== compareHome.parentElement) {
      compareHome.after(el.compareCard);
    }
    el.compareCard.hidden = !chosen || page !== 'library';
  }

  // ----- Renaming in place -----

  let editor = null; // { row, file, input, status, save } while a name is edited

  function closeEditor() {
    if (!editor) return;
    const { row } = editor;
    row.classList.remove('renaming');
    row.querySelector('.rename-form')?.remove();
    editor = null;
  }

  function renameForm(row, entry) {
    const form = element('div', 'rename-form');
    const input = element('input', 'dialog-input');
    input.type = 'text';
    input.maxLength = NAME_MAX;
    input.autocomplete = 'off';
    input.value = entry.name;
    input.setAttribute('aria-label', `Новое название профиля «${entry.name}»`);
    const status = element('p', 'dialog-error');
    status.id = 'renameStatus';
    status.setAttribute('role', 'status');
    input.setAttribute('aria-describedby', status.id);
    const save = button('Сохранить', 'primary', () => submitRename(entry, input.value));
    const cancel = button('Отмена', 'text', () => actions.cancelRename());
    input.addEventListener('keydown', (event) => {
      if (event.isComposing) return;
      if (event.key === 'Enter') {
        event.preventDefault();
        if (!save.disabled) save.click();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        actions.cancelRename();
      }
    });
    const line = element('div', 'rename-line');
    line.append(input, save, cancel);
    form.append(line, status);
    row.classList.add('renaming');
    row.children[1].after(form);
    editor = { row, file: entry.file, input, status, button: save, pending: false };
    input.focus();
    input.select();
  }

  function submitRename(entry, name) {
    actions.renameSaved(entry, name).then((file) => {
      if (file) focusRow(file, 'rename');
    });
  }

  function renderRename({ rename }) {
    if (!rename) {
      if (editor) {
        const { file } = editor;
        const hadFocus = editor.row.contains(document.activeElement);
        closeEditor();
        if (hadFocus) focusRow(file, 'rename');
      }
      return;
    }
    if (editor && (editor.file !== rename.file || !editor.row.isConnected)) closeEditor();
    if (!editor) {
      const row = el.savedList.querySelector(`.saved-row[data-file="${CSS.escape(rename.file)}"]`);
      if (!row) return;
      renameForm(row, rowEntry.get(row));
    }
    editor.input.readOnly = rename.pending;
    renderNameForm(editor, rename);
  }

  // The focus goes back to a row's button once the list is drawn again.
  function focusRow(file, act) {
    const row = el.savedList.querySelector(`.saved-row[data-file="${CSS.escape(file)}"]`);
    row?.querySelector(`[data-act="${act}"]`)?.focus();
  }

  // After a deletion the focus takes the next row's place, or the search box.
  function deleteRow(entry) {
    const at = matches.indexOf(entry);
    actions.deleteSaved(entry).then(() => {
      const all = el.savedList.querySelectorAll('.saved-row');
      const row = all[Math.min(at, all.length - 1)];
      const target = row?.querySelector('[data-act="open"]') ?? (el.savedTools.hidden ? el.librarySave : el.savedFind);
      target.focus();
    });
  }

  function listClick(event) {
    const target = event.target.closest('button[data-act]');
    const row = target?.closest('.saved-row');
    const entry = row && rowEntry.get(row);
    if (!entry) return;
    const act = target.dataset.act;
    if (act === 'open') actions.openEntry(entry);
    else if (act === 'apply') actions.openEntry(entry, true);
    else if (act === 'compare') actions.toggleCompare(entry);
    else if (act === 'rename') actions.startRename(entry);
    else if (act === 'delete') deleteRow(entry);
  }

  function showMore() {
    const first = limit;
    limit += SAVED_PAGE;
    renderSaved(store.get());
    el.savedList.children[first]?.querySelector('[data-act="open"]')?.focus();
  }

  let shownSaved = null;
  let shownError = null;
  let shownFind = null;

  function render(state) {
    const { library, libraryFind } = state;
    if (library.rev === 0) return;
    if (library.rev !== shownRev) {
      shownRev = library.rev;
      cards = [];
      el.factoryList.replaceChildren(...library.presets.map(presetCard));
      shownSaved = undefined;
    }
    renderPreviews(library.previews);
    if (library.saved !== shownSaved || library.error !== shownError || libraryFind !== shownFind) {
      if (libraryFind !== shownFind) limit = SAVED_PAGE;
      shownSaved = library.saved;
      shownError = library.error;
      shownFind = libraryFind;
      renderSaved(state);
    }
    placeCompare(state);
  }

  function renderFind({ libraryFind }) {
    if (el.savedFind.value !== libraryFind.query) el.savedFind.value = libraryFind.query;
    el.savedSort.value = libraryFind.sort;
  }

  // A focus request names a saved row's file (the row given back by «Отменить»).
  function renderFocus({ focus, page }) {
    if (page === 'library' && focus.where.startsWith('saved:')) focusRow(focus.where.slice(6), 'open');
  }

  function drawAll() {
    for (const card of cards) drawSpark(card.canvas, card.values, card.tone);
  }

  el.librarySave.addEventListener('click', actions.openSave);
  el.savedList.addEventListener('click', listClick);
  el.savedMore.addEventListener('click', showMore);
  el.savedFind.addEventListener('input', () => actions.findSaved({ query: el.savedFind.value }));
  el.savedSort.addEventListener('change', () => actions.findSaved({ sort: el.savedSort.value }));
  // The previews follow the grid's width; redrawn once per frame.
  watchCanvasSize([el.factoryList], drawAll);

  store.subscribe(['library', 'libraryFind'], render);
  store.subscribe(['libraryFind'], renderFind);
  store.subscribe(['rename'], renderRename);
  store.subscribe(['compare', 'page'], placeCompare);
  store.subscribe(['focus'], renderFocus);
  store.subscribe(['dark', 'redraw'], drawAll);
  store.subscribe(['page'], () => requestAnimationFrame(drawAll));
}

VIEWS.push(libraryView);
