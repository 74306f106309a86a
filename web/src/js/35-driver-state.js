// ---------- Driver state: the last state document and the profile slot ----------

const driverState = (() => {
  const state = {
    live: null, // last state document
    slot: 0, // driver profile being edited
  };

  // A new state document replaces every page's view of the driver.
  function adopt(data, at = 0) {
    state.live = data;
    state.slot = Math.min(at, data.profiles.length - 1);
    frame.showStatus(data.status);
    const start = data.status?.kind === 'ready' ? data.profiles[state.slot].edit : data.presets[0].edit;
    editor.adopt(start);
    calibration.reset();
    frame.renderPage();
  }

  // A state document that leaves the editor's draft as it is (a switch of
  // device settings): status and head buttons follow it.
  function replace(data) {
    state.live = data;
    state.slot = Math.min(state.slot, data.profiles.length - 1);
    frame.showStatus(data.status);
    editor.renderButtons();
  }

  return {
    adopt,
    replace,
    live: () => state.live,
    slot: () => state.slot,
    ready: () => state.live?.status?.kind === 'ready',
  };
})();
