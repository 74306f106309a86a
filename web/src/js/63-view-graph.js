// ---------- View: the graph card (plot, legend, readouts, metric and zoom) ----------

const TABLE_KEYS_HINT = 'Enter — выбрать точку таблицы, стрелки — сдвинуть, Insert — добавить, Delete — удалить';

function pointText(table, index) {
  const [input, output] = table.points[index];
  const value = table.gain ? `выход ${speedFormat.format(output)}` : `множитель ${speedFormat.format(output)}`;
  return `Точка ${index + 1} из ${table.points.length}: вход ${speedFormat.format(input)}, ${value}`;
}

function graphView() {
  const el = lookup({
    plot: 'plot',
    plotArea: 'plotArea',
    plotError: 'plotError',
    plotZoom: 'plotZoom',
    axisLegend: 'axisLegend',
    singleLegend: 'singleLegend',
    ghostLegend: 'ghostLegend',
    ghostValue: 'ghostValue',
    tableHint: 'tableHint',
    graphAxis: 'graphAxis',
    graphName: 'graphName',
    plotUnit: 'plotUnit',
    legendName: 'legendName',
    readSens: 'readSens',
    readRot: 'readRot',
    readPoint: 'readPoint',
    pinMark: 'pinMark',
    pointCaption: 'pointCaption',
    pointSpeeds: 'pointSpeeds',
    chartSens: 'chartSens',
    chartSpeed: 'chartSpeed',
  });
  el.inspectChoices = [...el.axisLegend.querySelectorAll('[data-inspect]')];
  const chart = plotChart(el.plot, {
    onPoint: actions.setPoint,
    onPin: actions.togglePin,
    onRelease: actions.releasePoint,
  });
  const tableEditing = plotTableEditing(chart, el.plot, el.plotArea, {
    onPoints: actions.setLutPoints,
    onChoose: actions.choosePoint,
  });

  function renderLegend(state, table, ghost) {
    const { samples, differentAxes } = state.curve;
    const two = samples.length > 0 && differentAxes;
    el.axisLegend.hidden = !two;
    el.singleLegend.hidden = two;
    el.ghostLegend.hidden = !ghost;
    el.graphAxis.hidden = samples.length === 0;
    el.graphAxis.textContent = two ? 'Оси X и Y' : 'X = Y';
    for (const choice of el.inspectChoices) {
      choice.setAttribute('aria-pressed', String(choice.dataset.inspect === state.axis));
    }
    el.plotArea.classList.toggle('table', !!table);
    el.tableHint.hidden = !table;
    if (table) el.plot.setAttribute('aria-roledescription', 'график с точками таблицы');
    else el.plot.removeAttribute('aria-roledescription');
    // In table mode the keys do more; the hint line says which.
    el.plot.setAttribute('aria-describedby', table ? 'plotUnit tableHint' : 'plotUnit');
  }

  function renderMetric({ metric }) {
    const ratio = metric === METRIC.RATIO;
    for (const [tab, on] of [
      [el.chartSens, ratio],
      [el.chartSpeed, !ratio],
    ]) {
      tab.classList.toggle('on', on);
      tab.setAttribute('aria-pressed', String(on));
    }
    el.graphName.textContent = ratio ? 'Чувствительность' : 'Выходная скорость';
    el.plotUnit.textContent = ratio ? 'Ratio of Output to Input' : 'Выходная скорость, отсч./мс';
    el.plotUnit.lang = ratio ? 'en' : 'ru';
  }

  function renderReadouts(state, table, chosen, ghost) {
    const { draft, axis } = state;
    const { metric, pinned } = state.plot;
    el.readSens.textContent = `${fmt(draft.sensitivity, 2)}×`;
    el.readRot.textContent = degree(draft.rotation);
    el.legendName.textContent = displayMode(currentAxis(state));
    el.pinMark.hidden = !pinned;
    const chosenText = table && chosen >= 0 ? pointText(table, chosen) : '';
    el.tableHint.textContent = chosenText || TABLE_KEYS_HINT;
    const ratio = metric === METRIC.RATIO;
    el.pointCaption.textContent = ratio ? 'Выход / вход' : 'Выход, отсч./мс';
    const sample = state.nativeFault || state.invalid.size > 0 ? null : chart.selectedSample();
    if (!sample) {
      el.readPoint.textContent = '—';
      el.ghostValue.textContent = '';
      el.pointSpeeds.textContent = '';
      el.pointSpeeds.removeAttribute('title');
      el.plot.setAttribute('aria-valuetext', chosenText ? `${chosenText}. Нет данных` : 'Нет данных');
      return;
    }
    const side = sample[axis];
    const shown = formatMetric(side[metric], metric);
    el.readPoint.textContent = shown;
    const input = speedFormat.format(sample.input);
    const output = speedFormat.format(side.output);
    if (!ratio) el.pointSpeeds.textContent = `Вход ${input}`;
    else el.pointSpeeds.textContent = sample.input > 0 ? `${output} ÷ ${input}` : 'Нулевой вход';
    const said = `Вход ${input}, выход ${output} отсч./мс`;
    el.pointSpeeds.title = said;
    const tail = ratio ? `, отношение ${sample.input > 0 ? shown : 'не определено'}` : '';
    el.ghostValue.textContent = ghost ? formatMetric(ghost[chart.selectedIndex()]?.[axis][metric], metric) : '';
    el.plot.setAttribute('aria-valuetext', (chosenText ? `${chosenText}. ` : '') + said + tail);
    el.plot.setAttribute('aria-valuenow', String(sample.input));
  }

  function render(state) {
    const { curve, ghost: applied } = state;
    el.plot.setAttribute('aria-busy', String(curve.pending || applied.pending));
    const fault = editFault(state);
    el.plotError.textContent = 'Проверьте параметры кривой';
    el.plotError.hidden = !fault;
    if (!state.draft) return;
    const table = editTable(state);
    const chosen = table ? state.plot.chosen : -1;
    const ghost = ghostShown(state);
    el.plot.setAttribute('aria-valuemax', String(curve.range));
    chart.setData({ samples: curve.samples, range: curve.range, differentAxes: curve.differentAxes, ghost });
    chart.setOptions({ axis: state.axis, metric: state.plot.metric, point: state.plot.point, pinned: state.plot.pinned });
    tableEditing.setTable(table, chosen);
    renderLegend(state, table, ghost);
    renderMetric(state.plot);
    renderReadouts(state, table, chosen, ghost);
    redrawFor(state, table, chosen);
  }

  // The chart draws when what it shows changes: at once for a new curve,
  // axis or metric, once per frame for the point, the pin and the table
  // (pointer movement and drags); an edit waits for its curve.
  let drawn = {};
  function redrawFor(state, table, chosen) {
    const { curve, ghost, axis, plot } = state;
    const now = {
      samples: curve.samples,
      range: curve.range,
      ghost: ghost.samples,
      axis,
      metric: plot.metric,
      point: plot.point,
      pinned: plot.pinned,
      chosen,
      points: table?.points,
      gain: table?.gain,
      scale: table?.scale,
    };
    const differs = (keys) => keys.some((key) => now[key] !== drawn[key]);
    const at = differs(['samples', 'range', 'ghost', 'axis', 'metric']);
    const soon = differs(['point', 'pinned', 'chosen', 'points', 'gain', 'scale']);
    drawn = now;
    if (at) chart.draw();
    else if (soon) chart.drawSoon();
  }

  for (const choice of el.inspectChoices) {
    choice.addEventListener('click', () => actions.chooseAxis(choice.dataset.inspect));
  }
  el.chartSens.addEventListener('click', () => actions.setMetric(METRIC.RATIO));
  el.chartSpeed.addEventListener('click', () => actions.setMetric(METRIC.OUTPUT));
  el.plotZoom.addEventListener('change', () => actions.setZoom(el.plotZoom.value));
  watchCanvasSize([el.plot], chart.draw);

  store.subscribe(['live', 'draft', 'baseline', 'axis', 'invalid', 'nativeFault', 'curve', 'ghost', 'plot'], render);
  store.subscribe(['plot'], ({ plot }) => {
    el.plotZoom.value = String(plot.zoom);
  });
  store.subscribe(['dark', 'redraw'], chart.draw);
  store.subscribe(['page'], () => requestAnimationFrame(chart.draw));
}

VIEWS.push(graphView);
