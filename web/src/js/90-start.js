// ---------- Start-up ----------

function start() {
  calls.bind();
  plot.bind();
  editor.bind();
  calibration.bind();
  library.bind();
  devices.bind();
  frame.bind();
  frame.setPage('curve');
  frame.loading(true);
  call('init')
    .then(
      (data) => {
        driverState.adopt(data);
        document.fonts.ready.then(frame.redraw);
      },
      (err) => {
        frame.showStatusText('Нет связи');
        editor.fail(err.message);
      },
    )
    .finally(() => {
      frame.loading(false);
      document.documentElement.removeAttribute('data-loading');
    });
}

start();
