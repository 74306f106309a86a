// ---------- Start-up ----------

// Views bind in file order, the frame first: it sets the theme that the
// other views' canvases read.
function start() {
  for (const bind of VIEWS) bind();
  actions.restore();
  actions.setPage('curve');
  actions.init().then((adopted) => {
    if (adopted) document.fonts.ready.then(actions.redraw);
  });
}

start();
