// ---------- View: a saved profile compared with the draft (profiles page) ----------

// At most this many table points are written out; longer tables are counted.
const CHANGE_POINTS_SHOWN = 4;

function pointCount(n) {
  const tens = n % 100;
  const ones = n % 10;
  if (tens >= 11 && tens <= 14) return `${n} точек`;
  if (ones === 1) return `${n} точка`;
  if (ones >= 2 && ones <= 4) return `${n} точки`;
  return `${n} точек`;
}

function pointsShown(points) {
  if (points.length > CHANGE_POINTS_SHOWN) return pointCount(points.length);
  return points.map(([input, output]) => `${boxText(input)} ${boxText(output)}`).join('; ') || pointCount(0);
}

const usesLimits = (record) => record.mode === MODE.CLASSIC || record.mode === MODE.POWER;

// One axis: its mode, Gain, limits, the mode's parameters (either mode's;
// "—" where a mode has no such field) and the table's points.
function axisChanges(from, to, suffix, add) {
  add(`Режим ускорения${suffix}`, displayMode(from), displayMode(to));
  add(`Режим Gain${suffix}`, from.gain ? 'включён' : 'выключен', to.gain ? 'включён' : 'выключен');
  if (usesLimits(from) || usesLimits(to)) {
    const limits = (record) => (usesLimits(record) ? (CAP_MODE_NAMES[record.cap_mode] ?? String(record.cap_mode)) : '—');
    add(`Тип ограничения${suffix}`, limits(from), limits(to));
  }
  const fromKeys = modeKeys(from);
  const toKeys = modeKeys(to);
  const keys = [...toKeys, ...fromKeys.filter((key) => !toKeys.includes(key))];
  for (const key of keys) {
    const value = (record, own) => (own.includes(key) ? boxText(record[key]) : '—');
    add(`${AXIS_FIELDS[key].caption}${suffix}`, value(from, fromKeys), value(to, toKeys));
  }
  if ((from.mode === MODE.LUT || to.mode === MODE.LUT) && !samePoints(from.points, to.points)) {
    const fromText = pointsShown(from.points);
    const toText = pointsShown(to.points);
    add(`Точки LUT${suffix}`, fromText, toText === fromText ? `${toText}, другие значения` : toText);
  }
}

// What opening `saved` would change in `draft`: the editor's field labels,
// with the draft's value and the profile's as the editor's boxes show them.
function editChanges(draft, saved) {
  const changes = [];
  const add = (label, from, to) => {
    if (from !== to) changes.push({ label, from, to });
  };
  add('Чувствительность', `${boxText(draft.sensitivity)}×`, `${boxText(saved.sensitivity)}×`);
  add('Соотношение Y/X', `${boxText(draft.ratio)}×`, `${boxText(saved.ratio)}×`);
  const axes = (edit) => (edit.whole ? 'Совместно' : 'Раздельно');
  add('Обработка осей', axes(draft), axes(saved));
  // Processed together, both directions follow X.
  const axisOf = (edit, name) => (edit.whole ? edit.x : edit[name]);
  const both = !(draft.whole && saved.whole);
  for (const name of both ? ['x', 'y'] : ['x']) {
    axisChanges(axisOf(draft, name), axisOf(saved, name), both ? `, ось ${name.toUpperCase()}` : '', add);
  }
  add('Поворот осей, °', boxText(draft.rotation), boxText(saved.rotation));
  add('Угловая привязка, °', boxText(draft.snap), boxText(saved.snap));
  return changes;
}

function compareView() {
  const el = lookup({
    card: 'compareCard',
    title: 'compareTitle',
    unit: 'compareUnit',
    plot: 'comparePlot',
    error: 'compareError',
    applied: 'compareApplied',
    name: 'compareName',
    changes: 'compareChanges',
    close: 'compareClose',
  });
  const ignore = () => {};
  const chart = plotChart(el.plot, { onPoint: ignore, onPin: ignore, onRelease: ignore });
  let shownChanges = null; // [draft, edit] the list was drawn for

  function changeItem({ label, from, to }) {
    const item = element('li');
    const values = element('span', 'change-values');
    const arrow = element('span', 'change-arrow', ' → ');
    arrow.setAttribute('aria-hidden', 'true');
    values.append(
      element('span', 'change-from', from),
      arrow,
      element('span', 'visually-hidden', ', станет '),
      element('span', 'change-to', to),
    );
    item.append(element('span', 'change-label', label), values);
    return item;
  }

  function renderChanges(draft, edit) {
    if (shownChanges?.[0] === draft && shownChanges?.[1] === edit) return;
    shownChanges = [draft, edit];
    if (!draft || !edit) {
      el.changes.replaceChildren();
      return;
    }
    const changes = editChanges(draft, edit);
    el.changes.replaceChildren(
      ...(changes.length
        ? changes.map(changeItem)
        : [element('li', 'change-none', 'Совпадает с текущей правкой: открытие ничего не изменит')]),
    );
  }

  function render(state) {
    const { compare, curve, draft } = state;
    if (!compare || state.page !== 'library') return;
    const name = `«${shownText(compare.name)}»`;
    el.title.textContent = name;
    el.name.textContent = name;
    el.card.setAttribute('aria-busy', String(compare.pending));
    const ratio = state.plot.metric === METRIC.RATIO;
    el.unit.textContent = ratio ? 'Выход / вход по входной скорости, отсч./мс' : 'Выходная скорость по входной, отсч./мс';
    const ghost = ghostShown(state);
    el.applied.hidden = !ghost;
    // Samples for another range are not drawn: the profile is being read again for this one.
    const samples = compare.range === curve.range && compare.slot === state.slot ? compare.samples : [];
    const fault = compare.error || compare.fault;
    el.error.textContent = fault;
    el.error.hidden = !fault;
    el.plot.setAttribute(
      'aria-label',
      `График отклика: текущая правка${ghost ? ', применённая кривая' : ''} и профиль ${name}`,
    );
    chart.setData({
      samples: curve.samples,
      range: curve.range,
      differentAxes: curve.differentAxes,
      ghost,
      compare: samples.length ? samples : null,
    });
    chart.setOptions({ axis: state.axis, metric: state.plot.metric, point: state.plot.point, marker: false });
    renderChanges(draft, compare.error ? null : compare.edit);
    chart.draw();
  }

  // The focus goes back to the row's own button.
  function close() {
    const row = el.card.previousElementSibling;
    actions.endCompare();
    row?.querySelector('[data-act="compare"]')?.focus();
  }

  el.close.addEventListener('click', close);
  el.card.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    event.preventDefault();
    close();
  });
  watchCanvasSize([el.plot], () => render(store.get()));

  store.subscribe(['compare', 'curve', 'ghost', 'draft', 'baseline', 'axis', 'slot', 'page', 'dark', 'redraw'], render);
  store.subscribe(['plot'], (state) => {
    if (state.compare && state.page === 'library') render(state);
  });
}

VIEWS.push(compareView);
