// ---------- Start-up ----------

// Views bind in file order, the frame first: it sets the theme that the
// other views' canvases read.
function start() {
  for (const bind of VIEWS) bind();
  actions.restore();
  actions.setPage('curve');
  // The document starts with `data-loading` so that the first paint already
  // shows the loading state; it ends with the first answer to init.
  actions
    .init()
    .then((adopted) => {
      if (adopted) document.fonts.ready.then(actions.redraw);
    })
    .finally(() => document.documentElement.removeAttribute('data-loading'));
}

start();
