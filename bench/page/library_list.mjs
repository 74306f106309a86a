// The saved-profile list with many profiles (not a test):
//   - the native `library` call, posted straight to the real host's line
//     protocol (post to reply script);
//   - the profiles page in Chromium against the real host, from the click on
//     its nav item to the frame after the last row is in place (includes the
//     harness relaying the call and the reply), with the part from the reply's
//     arrival to the drawn rows, and to the rows built, shown apart.
//   KELVANE_BUILD_DIR=build node bench/page/library_list.mjs [rounds]
// Targets: library ≤ 50 ms and render ≤ 300 ms at 1,000 profiles, both growing
// linearly from 100.
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { HEADLESS, NO_HOST, RealHost, hasHost, launchBrowser, openPage, ready } from '../../tests/e2e/harness.mjs';

if (!hasHost) {
  console.error(`library_list: ${NO_HOST}`);
  process.exit(1);
}
const rounds = Number(process.argv[2] ?? 15);
const SIZES = [100, 1000];

// CPU time used by a process so far, ms (Linux): the machine may be shared,
// so the native call is reported in CPU time beside its wall time.
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / TICKS;
}
const TICKS = 100; // USER_HZ on Linux

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One profile saved by the host itself, then copied under other names.
async function fill(host, count) {
  const folder = join(host.data, 'Kelvane', 'profiles');
  rmSync(folder, { recursive: true, force: true });
  await nativeCall(host, 'save', { name: 'образец', edit: sampleEdit });
  const [file] = readdirSync(folder);
  const record = JSON.parse(readFileSync(join(folder, file), 'utf8'));
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  for (let i = 0; i < count; i++) {
    const name = `Профиль ${String(i).padStart(4, '0')}`;
    const key = Buffer.from(name.toLowerCase(), 'utf8').toString('hex');
    writeFileSync(join(folder, `p-${key}.json`), JSON.stringify({ ...record, name }, null, 2));
  }
}

let nextId = 1_000_000;
function nativeCall(host, op, args = {}) {
  const id = ++nextId;
  return new Promise((resolve, reject) => {
    const start = performance.now();
    host.onScript((script) => {
      if (!script.includes(`"id":${id},`)) return;
      const took = performance.now() - start;
      if (script.includes('"ok":true')) resolve(took);
      else reject(new Error(script));
    });
    host.post(JSON.stringify({ id, op, args }));
  });
}

let sampleEdit = null;
const browser = await launchBrowser();
try {
  console.log(`host: ${HEADLESS}; load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  for (const count of SIZES) {
    const host = await RealHost.start();
    try {
      if (!sampleEdit) {
        const init = await new Promise((resolve) => {
          host.onScript((script) => resolve(script));
          host.post(JSON.stringify({ id: 1, op: 'init', args: {} }));
        });
        const json = init.slice(init.indexOf('(') + 1, init.lastIndexOf(')'));
        sampleEdit = JSON.parse(json).data.presets[0].edit;
      }
      await fill(host, count);
      const native = [];
      const cpuBefore = cpuMs(host.proc.pid);
      for (let i = 0; i < rounds; i++) native.push(await nativeCall(host, 'library'));
      const nativeCpu = (cpuMs(host.proc.pid) - cpuBefore) / rounds;

      const { page, context } = await openPage(browser, host);
      await ready(page);
      const render = [];
      const drawing = [];
      const building = [];
      for (let i = 0; i < rounds; i++) {
        const took = await page.evaluate(async (expected) => {
          const list = document.getElementById('savedList');
          // When the reply reaches the page, to split transport from drawing.
          let arrived = 0;
          let built = 0;
          const receive = window.kelvaneReply;
          window.kelvaneReply = (reply) => {
            const ours = Array.isArray(reply?.data) && reply.data.length === expected;
            if (ours) arrived = performance.now();
            receive(reply);
            // The page's own reply handling runs in the microtasks queued before this one.
            if (ours) {
              queueMicrotask(() =>
                queueMicrotask(() => {
                  built = performance.now();
                }),
              );
            }
          };
          const start = performance.now();
          const done = new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              if (list.getAttribute('aria-busy') !== 'false') return;
              observer.disconnect();
              requestAnimationFrame(() => resolve(performance.now()));
            });
            observer.observe(list, { attributes: true, attributeFilter: ['aria-busy'] });
          });
          document.querySelector('.nav[data-page="library"]').click();
          const end = await done;
          if (list.querySelectorAll('.saved-row').length !== expected) throw new Error('rows missing');
          document.querySelector('.nav[data-page="curve"]').click();
          window.kelvaneReply = receive;
          return [end - start, end - arrived, built - arrived];
        }, count);
        render.push(took[0]);
        drawing.push(took[1]);
        building.push(took[2]);
      }
      await context.close();
      console.log(
        `${count} profiles: library median ${median(native).toFixed(1)} ms (min ${Math.min(...native).toFixed(1)}, ` +
          `host CPU ${nativeCpu.toFixed(1)} ms per call), ` +
          `page render median ${median(render).toFixed(1)} ms (min ${Math.min(...render).toFixed(1)}), ` +
          `of which reply to drawn rows ${median(drawing).toFixed(1)} ms (rows built in ${median(building).toFixed(1)} ms)`,
      );
    } finally {
      await host.stop();
    }
  }
  console.log('targets at 1,000 profiles: library ≤ 50 ms, render ≤ 300 ms');
  console.log(`load average ${readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
} finally {
  await browser.close();
}
