// ---------- Store: the page's one state ----------
//
// Everything the page draws comes from here. A change is a patch of
// top-level keys; each view subscribes to the keys it draws from and renders
// again when one of them changes. Values are replaced, never changed in
// place, so a view can tell a change by comparing what it last drew.

// The input range the plot starts with, counts/ms.
const DEFAULT_RANGE = 50;

function emptySeries() {
  return { angles: [], correction: null, spread: null };
}

function emptyCal() {
  return {
    series: emptySeries(),
    sourceInfo: null,
    holding: false,
    ending: false,
    error: '',
    pass: null, // { trace, angle, active }: the pass being recorded, or the last one
    mouse: null, // the mouse that last moved in a pass: { device, id, name, profile }
    refusal: null, // the mouse the last pass refused for another driver profile
  };
}

const store = (() => {
  const state = {
    // The native side's picture.
    live: null, // the last state document
    slot: 0, // index of the driver profile being edited
    connection: 'connecting', // 'connecting' until init answers, 'failed' when it could not
    loads: 0, // reads of the driver's state under way (init, refresh)
    freed: false, // the busy device became free while the editor held changes

    // The editor.
    baseline: null, // edit of the current driver profile as last adopted
    draft: null, // the editor's working copy
    axis: 'x', // axis shown or edited
    invalid: new Map(), // field key → message, in the order rejected
    nativeFault: '', // the native side's rejection of the draft
    editRevision: 0, // bumped when the editor's fields are to be drawn anew
    reveal: null, // { focus, serial }: bring the first rejected field into view
    carried: null, // { key, value, serial }: a value carried in from the calibration, to be shown

    // The plot.
    curve: { samples: [], range: DEFAULT_RANGE, differentAxes: false, pending: true }, // pending from the start: the first curve comes with init
    ghost: { samples: [], range: 0, pending: false }, // the applied curve behind a changed draft
    plot: { point: 0.5, metric: METRIC.RATIO, zoom: DEFAULT_RANGE, pinned: false, chosen: -1 },

    // The frame.
    page: 'curve',
    busy: false, // a driver write is under way
    origin: '', // id of the button that started the running write
    dark: false,
    redraw: 0, // bumped when every canvas is to be drawn again
    snack: { text: '', serial: 0 },
    dialog: null, // { kind: 'confirm' | 'help' | 'save', serial, … }
    focus: { where: '', serial: 0 }, // a request to move the focus into a page

    // The calibration page.
    cal: emptyCal(),

    // The profiles page.
    library: { rev: 0, presets: [], previews: [], saved: null, error: '' },
    libraryFind: { query: '', sort: 'name' }, // the saved list's filter and order
    rename: null, // { file, pending, error }: the saved profile whose name is being edited
    // The saved profile compared with the draft: { key, name, slot, range,
    // pending, edit, samples, fault, error }, or null.
    compare: null,

    // The devices page: the working copy of the chosen entry's settings.
    devices: { index: DEFAULT_DEVICE, edit: null, rev: 0 },
  };
  const listeners = [];
  let serial = 0;

  function get() {
    return state;
  }

  // `patch` may also be a function of the state that returns the patch.
  function set(patch) {
    const changes = typeof patch === 'function' ? patch(state) : patch;
    const changed = new Set(Object.keys(changes));
    if (changed.size === 0) return;
    Object.assign(state, changes);
    for (const { keys, listener } of [...listeners]) {
      if (keys.some((key) => changed.has(key))) listener(state, changed);
    }
  }

  // `listener(state, changed)` runs after every change of one of `keys`.
  function subscribe(keys, listener) {
    listeners.push({ keys, listener });
  }

  // A fresh number for requests that must count even when repeated.
  function next() {
    serial += 1;
    return serial;
  }

  // Shows `text` in the snack bar; `action` ({ label, run }) adds a button to it.
  function say(text, action = null) {
    set({ snack: { text, action, serial: next() } });
  }

  return { get, set, subscribe, next, say };
})();
