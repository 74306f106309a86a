// ---------- View: the profiles page (presets and saved profiles) ----------

// Descriptions of the built-in presets, by their position in the state.
const PRESET_NOTES = ['Плавный выход на предел', 'Равномерный рост множителя', 'Постоянная чувствительность'];

// The second preset's box is mint, so its line is drawn in the mint text colour.
const SPARK_TONES = ['--primary', '--mint-text', '--primary'];

function libraryView() {
  const el = lookup({
    factoryList: 'factoryList',
    savedList: 'savedList',
    librarySave: 'librarySave',
  });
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

  function emptyCard() {
    const card = element('div', 'empty-card');
    const copy = element('div', 'saved-copy');
    copy.append(
      element('strong', null, 'Пока нет сохранённых профилей'),
      element('span', 'saved-meta', 'Сохраните текущие настройки, чтобы вернуться к ним позже.'),
    );
    card.append(icon('library'), copy);
    return card;
  }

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
    open.addEventListener('click', () => actions.openEntry(entry));
    return row;
  }

  function renderSaved({ saved, error }) {
    if (error) {
      const line = element('div', 'inline-error', error);
      line.setAttribute('role', 'status');
      el.savedList.replaceChildren(line);
      el.savedList.setAttribute('aria-busy', 'false');
      return;
    }
    if (!saved) {
      el.savedList.replaceChildren(element('p', 'saved-loading', 'Загрузка профилей…'));
      el.savedList.setAttribute('aria-busy', 'true');
      return;
    }
    el.savedList.setAttribute('aria-busy', 'false');
    el.savedList.replaceChildren(...(saved.length ? saved.map(savedRow) : [emptyCard()]));
  }

  let shownSaved = null;
  let shownError = null;

  function render({ library }) {
    if (library.rev === 0) return;
    if (library.rev !== shownRev) {
      shownRev = library.rev;
      cards = [];
      el.factoryList.replaceChildren(...library.presets.map(presetCard));
      shownSaved = undefined;
    }
    renderPreviews(library.previews);
    if (library.saved !== shownSaved || library.error !== shownError) {
      shownSaved = library.saved;
      shownError = library.error;
      renderSaved(library);
    }
  }

  function drawAll() {
    for (const card of cards) drawSpark(card.canvas, card.values, card.tone);
  }

  el.librarySave.addEventListener('click', actions.openSave);
  // The previews follow the grid's width; redrawn once per frame.
  watchCanvasSize([el.factoryList], drawAll);

  store.subscribe(['library'], render);
  store.subscribe(['dark', 'redraw'], drawAll);
  store.subscribe(['page'], () => requestAnimationFrame(drawAll));
}

VIEWS.push(libraryView);
