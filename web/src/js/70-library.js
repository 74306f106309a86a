// ---------- Profiles ----------

const library = (() => {
  function render() {}

  function saveDialog() {}

  function drawSpark() {}

  function bind() {}

  return { bind, render, saveDialog, drawSpark };
})();
