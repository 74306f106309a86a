// ---------- Chooser component: a select that becomes a filterable list when long ----------

// Up to this many entries a plain select serves; past it the select gives
// way to a text box that filters the list as the user types (ARIA combobox
// with a listbox), since a select of thousands is scrolled, not chosen from.
const LONG_LIST = 30;
// The list's rows have one fixed height, so only the rows in view (and a
// few beyond) exist at any time, however long the list.
const CHOOSER_ROW_PX = 36;
const CHOOSER_ROWS = 8;
const CHOOSER_SPARE = 4;

const CHOOSER_TEXT = {
  none: 'Ничего не найдено',
  found: (shown, total) => `Найдено: ${fmt(shown, 0)} из ${fmt(total, 0)}`,
};

// Lower-cased words of a text, for matching what the user types.
function searchText(text) {
  return text.toLocaleLowerCase('ru');
}

// `select` is the chooser's place in the page (its id names the parts of the
// long form); `onChoose(value)` runs when the user picks an entry. Items are
// { value, text, hint }: the hint (a device id, a curve mode) is shown
// beside the text and matched too.
function chooser(select, { caption, onChoose }) {
  const base = select.id.replace(/Select$/, '');
  const state = {
    source: null, // what the items were built from; rebuilt only when it changes
    items: [],
    keys: [], // search text per item
    value: '',
    long: false,
    open: false,
    shown: [], // indexes of the items that match the filter
    active: -1, // position in `shown` of the highlighted row
    drawn: '', // the rows last built, to skip rebuilding the same ones
  };

  // The long form, built once on first need.
  let parts = null;
  function build() {
    const wrap = element('div', 'chooser');
    const input = element('input');
    input.id = `${base}Filter`;
    input.type = 'text';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.setAttribute('role', 'combobox');
    input.setAttribute('aria-autocomplete', 'list');
    input.setAttribute('aria-expanded', 'false');
    input.setAttribute('aria-controls', `${base}List`);
    const pop = element('div', 'chooser-pop');
    pop.hidden = true;
    const list = element('div', 'chooser-list');
    list.id = `${base}List`;
    list.setAttribute('role', 'listbox');
    list.setAttribute('aria-label', caption);
    const space = element('div', 'chooser-space');
    list.append(space);
    const note = element('p', 'chooser-note');
    note.setAttribute('role', 'status');
    pop.append(list, note);
    wrap.append(input, pop);

    input.addEventListener('focus', () => input.select());
    input.addEventListener('click', () => {
      if (!state.open) openList('');
    });
    input.addEventListener('input', () => openList(input.value));
    input.addEventListener('keydown', keydown);
    input.addEventListener('blur', () => close());
    // The focus stays in the text box while the list is used by pointer.
    pop.addEventListener('mousedown', (event) => event.preventDefault());
    list.addEventListener('click', (event) => {
      // Inside the field's label a click would also reach the text box.
      event.preventDefault();
      const row = event.target.closest('[role="option"]');
      if (row) pick(Number(row.dataset.item));
    });
    list.addEventListener('scroll', () => drawRows());
    parts = { wrap, input, pop, list, space, note };
  }

  // ----- Items -----

  // Rebuilds the entries only for a new source (a new state document).
  function show(source, items, value) {
    if (source !== state.source) {
      // An open list shows entries of the old state: it closes.
      close();
      state.source = source;
      state.items = items();
      state.keys = state.items.map((item) => searchText(`${item.text} ${item.hint ?? ''}`));
      setForm(state.items.length > LONG_LIST);
      if (!state.long) {
        select.replaceChildren(
          ...state.items.map((item) => {
            const option = element('option', null, item.text);
            option.value = item.value;
            return option;
          }),
        );
      }
    }
    setValue(value);
  }

  function setForm(long) {
    if (long === state.long) return;
    state.long = long;
    if (long && !parts) build();
    const [from, to] = long ? [select, parts.wrap] : [parts.wrap, select];
    const hadFocus = from.contains(document.activeElement);
    close();
    if (long) select.replaceChildren();
    from.replaceWith(to);
    if (hadFocus) control().focus({ preventScroll: true });
  }

  function setValue(value) {
    state.value = String(value);
    if (!state.long) {
      select.value = state.value;
      return;
    }
    if (!state.open) parts.input.value = chosen()?.text ?? '';
  }

  function chosen() {
    return state.items.find((item) => item.value === state.value) ?? null;
  }

  // ----- The list -----

  function openList(query) {
    const words = searchText(query).split(/\s+/).filter(Boolean);
    state.shown = [];
    state.keys.forEach((key, index) => {
      if (words.every((word) => key.includes(word))) state.shown.push(index);
    });
    const current = state.items.findIndex((item) => item.value === state.value);
    // Without a filter the highlight starts on the chosen entry.
    const at = words.length ? 0 : state.shown.indexOf(current);
    state.open = true;
    parts.input.setAttribute('aria-expanded', 'true');
    parts.pop.hidden = false;
    parts.space.style.height = `${state.shown.length * CHOOSER_ROW_PX}px`;
    parts.list.hidden = state.shown.length === 0;
    parts.note.textContent = !state.shown.length
      ? CHOOSER_TEXT.none
      : words.length
        ? CHOOSER_TEXT.found(state.shown.length, state.items.length)
        : '';
    parts.note.hidden = !parts.note.textContent;
    state.drawn = '';
    parts.list.scrollTop = 0;
    highlight(state.shown.length ? Math.max(at, 0) : -1);
  }

  function close() {
    if (!parts) return;
    state.open = false;
    state.shown = [];
    state.active = -1;
    parts.input.setAttribute('aria-expanded', 'false');
    parts.input.removeAttribute('aria-activedescendant');
    parts.pop.hidden = true;
    parts.space.replaceChildren();
    state.drawn = '';
    parts.input.value = chosen()?.text ?? '';
  }

  // Moves the highlight, scrolling it into view.
  function highlight(position) {
    state.active = position;
    if (position >= 0) {
      const top = position * CHOOSER_ROW_PX;
      const { list } = parts;
      if (top < list.scrollTop) list.scrollTop = top;
      else if (top + CHOOSER_ROW_PX > list.scrollTop + list.clientHeight) {
        list.scrollTop = top + CHOOSER_ROW_PX - list.clientHeight;
      }
    }
    drawRows();
    if (position >= 0) parts.input.setAttribute('aria-activedescendant', rowId(state.shown[position]));
    else parts.input.removeAttribute('aria-activedescendant');
  }

  function rowId(item) {
    return `${base}Option${item}`;
  }

  // Builds the rows in view; the highlighted one always among them.
  function drawRows() {
    if (!state.open) return;
    const first = Math.max(0, Math.floor(parts.list.scrollTop / CHOOSER_ROW_PX) - CHOOSER_SPARE);
    const last = Math.min(state.shown.length, first + CHOOSER_ROWS + 2 * CHOOSER_SPARE);
    const key = `${first}:${last}:${state.active}`;
    if (key === state.drawn) return;
    state.drawn = key;
    const rows = [];
    const total = String(state.shown.length);
    for (let position = first; position < last; position++) {
      const index = state.shown[position];
      const item = state.items[index];
      const row = element('div', 'chooser-row');
      row.id = rowId(index);
      row.dataset.item = String(index);
      row.setAttribute('role', 'option');
      row.setAttribute('aria-selected', String(item.value === state.value));
      row.setAttribute('aria-setsize', total);
      row.setAttribute('aria-posinset', String(position + 1));
      if (position === state.active) row.classList.add('active');
      row.style.top = `${position * CHOOSER_ROW_PX}px`;
      row.append(element('span', 'chooser-text', item.text));
      if (item.hint) row.append(element('span', 'chooser-hint', item.hint));
      rows.push(row);
    }
    parts.space.replaceChildren(...rows);
  }

  function pick(index) {
    const item = state.items[index];
    if (!item) return;
    state.value = item.value;
    close();
    onChoose(item.value);
  }

  function keydown(event) {
    if (event.altKey && event.key === 'ArrowDown') {
      if (!state.open) openList('');
      event.preventDefault();
      return;
    }
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const count = state.shown.length;
    const move = (position) => {
      event.preventDefault();
      if (count) highlight(Math.min(count - 1, Math.max(0, position)));
    };
    switch (event.key) {
      case 'ArrowDown':
        if (!state.open) {
          event.preventDefault();
          openList('');
        } else move(state.active + 1);
        break;
      case 'ArrowUp':
        // From a closed list, up starts at the end.
        if (!state.open) {
          event.preventDefault();
          openList('');
          if (state.shown.length) highlight(state.shown.length - 1);
        } else move(state.active - 1);
        break;
      case 'PageDown':
        if (state.open) move(state.active + CHOOSER_ROWS);
        break;
      case 'PageUp':
        if (state.open) move(state.active - CHOOSER_ROWS);
        break;
      case 'Enter':
        if (state.open && state.active >= 0) {
          event.preventDefault();
          pick(state.shown[state.active]);
        }
        break;
      case 'Escape':
        if (state.open) {
          event.preventDefault();
          close();
          parts.input.select();
        }
        break;
      default:
    }
  }

  // The control in the page now: the select or the text box.
  function control() {
    return state.long ? parts.input : select;
  }

  select.addEventListener('change', () => onChoose(select.value));

  return { show, setValue, control };
}
