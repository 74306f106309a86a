// ---------- Controller: the call layer ----------
//
// The one road to the native side. Only the controller uses it.

const NO_CHANNEL = 'Откройте Kelvane, чтобы подключить бэкенд.';

const calls = (() => {
  const pending = new Map(); // call id → { resolve, reject }
  let seq = 0; // last call id handed out

  function call(op, args = {}) {
    if (!window.ipc) return Promise.reject(new Error(NO_CHANNEL));
    const id = ++seq;
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      try {
        window.ipc.postMessage(JSON.stringify({ id, op, args }));
      } catch (err) {
        pending.delete(id);
        reject(err instanceof Error ? err : new Error(String(err)));
      }
    });
  }

  // Replies for ids that are unknown or already settled are ignored.
  function receive(reply) {
    const id = reply?.id;
    const waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (reply.ok === true) waiting.resolve(reply.data);
    else waiting.reject(new Error(String(reply.error ?? '')));
  }

  function bind() {
    window.kelvaneReply = receive;
  }

  return { bind, call };
})();

