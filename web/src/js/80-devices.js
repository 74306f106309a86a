// ---------- Devices ----------

const devices = (() => {
  function render() {}

  function bind() {}

  return { bind, render };
})();
