// ---------- Controller: the profile library ----------
//
// The profiles page's native calls: the presets' previews, the saved list,
// saving, renaming, deleting and restoring, and the saved profile compared
// with the draft. Part of the one controller, with the same rules: the only
// other user of the call layer, and every reply checked against the counter
// of the request it answers.

// Input range of the preset previews, counts/ms, as the editor's plot starts.
const SPARK_RANGE = 50;

// The compared entry's key: its file, or this for the last-applied record.
const LAST_APPLIED_KEY = ':last-applied';

function compareKey(entry) {
  return entry.file ?? LAST_APPLIED_KEY;
}

const libraryController = (() => {
  const { call } = calls;
  const { get, set, say } = store;

  let libraryRev = 0;
  let savedToken = 0; // the newest listing of saved profiles wins
  let compareRev = 0; // the newest choice of a profile to compare wins

  function loadLibrary() {
    const { live, slot } = get();
    const rev = ++libraryRev;
    const presets = live.presets;
    set({ library: { rev, presets, previews: presets.map(() => null), saved: null, error: '' } });
    const setLibrary = (patch) => {
      if (rev === libraryRev) set((s) => ({ library: { ...s.library, ...patch } }));
    };
    presets.forEach((preset, position) => {
      const preview = (result) =>
        setLibrary({ previews: get().library.previews.map((old, at) => (at === position ? result : old)) });
      call('curve', { slot, edit: preset.edit, range: SPARK_RANGE }).then(
        (values) => preview({ values: Array.isArray(values) ? values : [], error: '' }),
        (err) => preview({ values: null, error: err.message }),
      );
    });
    listSaved(rev);
  }

  // Lists the saved profiles into the page of revision `rev`; the list shown
  // stays until the new one arrives, so a row keeps its place and its focus.
  function listSaved(rev) {
    const token = ++savedToken;
    const setSaved = (patch) => {
      if (rev === libraryRev && token === savedToken) set((s) => ({ library: { ...s.library, ...patch } }));
    };
    return call('library').then(
      (list) => {
        const saved = Array.isArray(list) ? list : [];
        setSaved({ saved, error: '' });
        if (rev === libraryRev && token === savedToken) followCompare(saved);
      },
      (err) => setSaved({ error: err.message }),
    );
  }

  function refreshSaved() {
    return get().library.rev ? listSaved(libraryRev) : Promise.resolve();
  }

  // Resolves to the file that holds the profile now, or null when refused:
  // the refusal shows at the name field.
  function renameSaved(entry, name) {
    const { rename } = get();
    if (!entry.file || rename?.pending) return Promise.resolve(null);
    set({ rename: { file: entry.file, pending: true, error: '' } });
    const setRename = (patch) =>
      set((s) => (s.rename?.file === entry.file ? { rename: { ...s.rename, ...patch } } : {}));
    return call('rename', { file: entry.file, name }).then(
      (reply) => {
        set({ rename: null });
        say(`Профиль «${entry.name}» переименован в «${name.trim()}»`);
        return refreshSaved().then(() => reply?.file ?? null);
      },
      (err) => {
        setRename({ pending: false, error: err.message });
        return null;
      },
    );
  }

  // The snack bar offers the way back while the program runs. Resolves to
  // whether the file was moved aside.
  function deleteSaved(entry) {
    if (!entry.file) return Promise.resolve(false);
    return call('delete', { file: entry.file }).then(
      (reply) => {
        say(`Профиль «${entry.name}» удалён`, {
          label: 'Отменить',
          run: () => restoreSaved(reply.trash, entry),
        });
        return refreshSaved().then(() => true);
      },
      (err) => {
        say(err.message);
        return refreshSaved().then(() => false);
      },
    );
  }

  function restoreSaved(trash, entry) {
    return call('restore', { trash }).then(
      () => {
        say(`Профиль «${entry.name}» возвращён`);
        return refreshSaved().then(() => set({ focus: { where: `saved:${entry.file}`, serial: store.next() } }));
      },
      (err) => say(err.message),
    );
  }

  // Saves the draft under `name` from the save dialog, which shows the progress and a failure.
  function save(name) {
    const { draft, dialog } = get();
    if (!draft || dialog?.kind !== 'save') return;
    const same = () => get().dialog?.serial === dialog.serial;
    const setDialog = (patch) => {
      if (same()) set((s) => ({ dialog: { ...s.dialog, ...patch } }));
    };
    setDialog({ pending: true, error: '' });
    call('save', { name, edit: draft, profile: draftSource(get()) })
      .then(
        () => {
          // The dialog may have been closed (Escape) and opened again meanwhile.
          if (same()) set({ dialog: null });
          say('Профиль сохранён');
          if (get().page === 'library') loadLibrary();
        },
        (err) => setDialog({ error: err.message }),
      )
      .finally(() => setDialog({ pending: false }));
  }

  // ----- Comparing a saved profile with the draft -----

  // Reads the profile anew (nothing is written) with its curve for the
  // draft's slot and range. Choosing another, or none, drops the replies of
  // every earlier choice. `entry` null clears the comparison.
  function compareSaved(entry) {
    const rev = ++compareRev;
    if (!entry) {
      set({ compare: null });
      return Promise.resolve();
    }
    const now = get();
    const key = compareKey(entry);
    const { slot } = now;
    const range = now.curve.range;
    const same = now.compare?.key === key;
    // Read again for the same entry, what is shown stays until the reply.
    set({
      compare: {
        key,
        name: same ? now.compare.name : entry.name,
        slot,
        range,
        pending: true,
        edit: same ? now.compare.edit : null,
        samples: same ? now.compare.samples : [],
        fault: same ? now.compare.fault : '',
        error: '',
      },
    });
    const settle = (patch) => {
      if (rev === compareRev) set((s) => ({ compare: { ...s.compare, pending: false, ...patch } }));
    };
    return call('preview', { file: entry.file ?? null, slot, range }).then(
      (data) =>
        settle({
          name: String(data?.name ?? entry.name),
          edit: data?.edit ?? null,
          samples: Array.isArray(data?.samples) ? data.samples : [],
          fault: data?.fault ?? '',
        }),
      (err) => settle({ edit: null, samples: [], fault: '', error: err.message }),
    );
  }

  // Choosing the compared profile again ends the comparison.
  function toggleCompare(entry) {
    compareSaved(get().compare?.key === compareKey(entry) ? null : entry);
  }

  function endCompare() {
    if (get().compare) compareSaved(null);
  }

  // A new listing: the compared profile is read again (renamed, saved anew,
  // another slot), or the comparison ends when it is gone.
  function followCompare(saved) {
    const { compare } = get();
    if (!compare) return;
    const entry = saved.find((item) => compareKey(item) === compare.key);
    compareSaved(entry ?? null);
  }

  // The draft's curve changed its range or slot: the compared curve follows.
  function curveShown() {
    const { compare, curve, slot, library } = get();
    // Without a listing the next one brings the comparison up to date.
    if (!compare || !library.saved || (compare.range === curve.range && compare.slot === slot)) return;
    const entry = library.saved?.find((item) => compareKey(item) === compare.key);
    compareSaved(entry ?? null);
  }

  return { loadLibrary, save, renameSaved, deleteSaved, toggleCompare, endCompare, curveShown };
})();
