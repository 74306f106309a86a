'use strict';
// Placeholder until the page lands: asks the native side for its state.
window.kelvaneReply = (reply) => {
  document.getElementById('workspace').textContent = JSON.stringify(reply).slice(0, 200);
};
window.ipc.postMessage(JSON.stringify({ id: 1, op: 'init' }));
