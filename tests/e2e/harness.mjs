// Real-browser harness: Debian's Chromium driven through playwright-core, with
// the page served and answered by the native side: every page request and
// every posted message goes to build/bin/kelvane-headless (with the real
// glissor-sim as the driver), so the page is always the one the build embeds.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const BUILD = process.env.KELVANE_BUILD_DIR || join(ROOT, 'build');
export const HEADLESS = join(BUILD, 'bin', 'kelvane-headless');
export const SIM = join(BUILD, 'bin', 'glissor-sim');
export const ORIGIN = 'http://kelvane.localhost';
// The policy the asset server sends with every page file.
export const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; " +
  "connect-src 'none'; object-src 'none'; frame-src 'none'; base-uri 'none'";

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const cleanups = [];

function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  cleanups.push(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

// One browser per test file, started on a fresh temporary profile that
// Playwright removes again on close; every page gets a context of its own,
// so storage, permissions and a faked clock never leak between tests.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    browser,
    async close() {
      await browser.close();
      while (cleanups.length) cleanups.pop()();
    },
  };
}

const SIM_START_MS = 60000;

export async function waitFor(check, what, ms = 5000) {
  const until = Date.now() + ms;
  while (!check()) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// Children left running by a failed test end with the test process.
const children = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});

function track(child) {
  children.add(child);
  child.on('exit', () => children.delete(child));
  return child;
}

function lines(stream, handle) {
  createInterface({ input: stream }).on('line', handle);
}

// The real native side: glissor-sim (when `driver`) and kelvane-headless in
// temporary folders, talking the host's line protocol.
export class RealHost {
  // `sim` adds glissor-sim serve options (fault switches such as --delay-ms).
  static async start({ driver = true, sim = [] } = {}) {
    const host = new RealHost();
    host.simArgs = sim;
    const home = tempDir('kelvane-host-');
    host.runtime = join(home, 'run');
    host.data = join(home, 'data');
    mkdirSync(host.runtime, { mode: 0o700 });
    mkdirSync(host.data);
    host.env = {
      ...process.env,
      HOME: home,
      XDG_RUNTIME_DIR: host.runtime,
      XDG_DATA_HOME: host.data,
      LOCALAPPDATA: host.data,
    };
    if (driver) await host.startDriver();
    host.start();
    return host;
  }

  async startDriver() {
    this.sim = track(spawn(SIM, ['serve', ...this.simArgs], { env: this.env, stdio: ['ignore', 'ignore', 'inherit'] }));
    try {
      // A large image under the sanitizers on a busy machine takes seconds to load.
      await waitFor(() => existsSync(join(this.runtime, 'glissor')), 'glissor-sim to serve', SIM_START_MS);
    } catch (err) {
      // A driver left serving would keep the test process alive after its tests.
      this.sim.kill('SIGKILL');
      throw err;
    }
  }

  start() {
    this.waiting = []; // [path, resolve] of asset requests in the order sent
    this.scripts = [];
    this.listener = null;
    this.stderr = '';
    this.exited = new Promise((resolve) => {
      this.proc = track(spawn(HEADLESS, [], { env: this.env, stdio: ['pipe', 'pipe', 'pipe'] }));
      this.proc.on('exit', (code) => resolve(code));
    });
    this.proc.stderr.on('data', (chunk) => {
      this.stderr += chunk;
    });
    lines(this.proc.stdout, (line) => this.receive(line));
  }

  receive(line) {
    let event;
    try {
      event = JSON.parse(line);
    } catch {
      this.stderr += `unreadable host line: ${line}\n`;
      return;
    }
    if (typeof event.script === 'string') this.script(event.script);
    else if (typeof event.asset === 'string') {
      const at = this.waiting.findIndex(([path]) => path === event.asset);
      if (at < 0) return;
      const [, resolve] = this.waiting.splice(at, 1)[0];
      resolve({
        status: event.status,
        headers: event.headers ?? [],
        body: Buffer.from(event.body ?? '', 'base64'),
      });
    }
  }

  script(text) {
    if (this.listener) this.listener(text);
    else this.scripts.push(text);
  }

  onScript(listener) {
    this.listener = listener;
    for (const text of this.scripts.splice(0)) listener(text);
  }

  // A page may still post (a late curve request) after the host was stopped.
  send(event) {
    if (!this.proc.stdin.writable) return;
    this.proc.stdin.write(`${JSON.stringify(event)}\n`);
  }

  asset(path) {
    return new Promise((resolve) => {
      this.waiting.push([path, resolve]);
      this.send({ asset: path });
    });
  }

  post(text) {
    this.send({ post: text });
  }

  async stop() {
    if (this.proc.exitCode === null) {
      this.proc.stdin.end();
      const timer = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
      await this.exited;
      clearTimeout(timer);
    }
    if (this.sim && this.sim.exitCode === null) {
      const ended = new Promise((resolve) => this.sim.on('exit', resolve));
      this.sim.kill('SIGTERM');
      await ended;
    }
  }
}

// Another program holds the driver's device for `seconds`: resolves once it
// does, with `ended`, which resolves when it lets go, and `release`, which
// makes it let go now (tests hold long and release when their checks are
// done, so a slow machine never sees the hold end early).
export function holdDevice(host, seconds) {
  const holder = track(spawn(SIM, ['hold', String(seconds)], { env: host.env, stdio: ['ignore', 'pipe', 'inherit'] }));
  const ended = new Promise((resolve) => holder.on('exit', resolve));
  const release = () => {
    if (holder.exitCode === null && holder.signalCode === null) holder.kill('SIGTERM');
    return ended;
  };
  return new Promise((resolve, reject) => {
    createInterface({ input: holder.stdout }).once('line', () => resolve({ holder, ended, release }));
    holder.on('exit', (code) => reject(new Error(`glissor-sim hold ended with ${code}`)));
  });
}

// Whether the real native side can serve the tests: built, and answering init.
// An empty text means it can; otherwise the text says why not.
export const hostBuilt = existsSync(HEADLESS) && existsSync(SIM);
export const NOT_BUILT = `needs ${HEADLESS} and ${SIM} (build them first)`;

async function probeHost() {
  if (!hostBuilt) return NOT_BUILT;
  const host = await RealHost.start({ driver: false });
  try {
    const reply = await new Promise((resolve) => {
      const timer = setTimeout(() => resolve(null), 10000);
      host.onScript((text) => {
        clearTimeout(timer);
        resolve(text);
      });
      host.post(JSON.stringify({ id: 1, op: 'init', args: {} }));
    });
    if (!reply?.includes('"ok":true')) return `kelvane-headless does not answer init yet: ${reply ?? 'no reply'}`;
    return '';
  } finally {
    await host.stop();
  }
}

export const NO_HOST = await probeHost();
export const hasHost = NO_HOST === '';

// Opens the page in a new context of `browser`, served and answered by `host`.
// `ipc: false` leaves window.ipc undefined. Posted texts for which `hold`
// returns true wait until `release()`. `answer(call)` may return a reply
// ({ ok, data } or { ok: false, error }) that the page gets in place of the
// host's; it returns undefined to let the host answer. `init` runs in the
// page before its own script; `viewport` sizes it (1320 × 850 by default).
export async function openPage(
  browser,
  host,
  { ipc = true, hold = null, answer = null, load = true, init = null, viewport = { width: 1320, height: 850 } } = {},
) {
  const context = await browser.browser.newContext({ viewport, locale: 'ru-RU' });
  const page = await context.newPage();
  if (init) await page.addInitScript(init);
  const posted = [];
  const replies = []; // reply scripts run in the page, in order
  const held = [];
  await page.route(`${ORIGIN}/**`, async (route) => {
    const url = new URL(route.request().url());
    const answer = await host.asset(url.pathname + url.search);
    await route.fulfill({
      status: answer.status,
      headers: Object.fromEntries(answer.headers),
      body: answer.body,
    });
  });
  if (ipc) {
    await page.exposeBinding('__kelvanePost', (_source, text) => {
      posted.push(text);
      const own = answer?.(JSON.parse(text));
      if (own) run(`window.kelvaneReply?.(${JSON.stringify({ id: JSON.parse(text).id, ...own })})`);
      else if (hold?.(text)) held.push(text);
      else host.post(text);
    });
    await page.addInitScript(() => {
      const forward = window.__kelvanePost;
      delete window.__kelvanePost;
      Object.defineProperty(window, 'ipc', {
        value: Object.freeze({ postMessage: (text) => void forward(String(text)) }),
        writable: false,
        configurable: false,
        enumerable: true,
      });
    });
  }
  // Replies run in the page in the order the host printed them.
  let queue = Promise.resolve();
  const run = (text) => {
    queue = queue
      .then(() => page.evaluate(text))
      .then(() => replies.push(text))
      .catch(() => {});
  };
  host.onScript(run);
  if (load) await page.goto(`${ORIGIN}/`);
  return {
    page,
    context,
    posted,
    replies,
    // Waits until the reply to call `id` has run in the page.
    replied: (id) => waitFor(() => replies.some((text) => text.includes(`"id":${id},`)), `the reply to call ${id}`),
    release() {
      for (const text of held.splice(0)) host.post(text);
    },
    settled: () => queue,
  };
}

// Waits until the page has adopted its first state document and the curve
// request that adoption starts has been answered: the status pill no longer
// says it is connecting and the plot is no longer busy.
export async function ready(page, timeout = undefined) {
  await page.waitForFunction(
    () =>
      document.getElementById('statusText').textContent !== 'Подключение…' &&
      document.getElementById('plot').getAttribute('aria-busy') === 'false',
    null,
    { timeout },
  );
}

// Waits until no curve request is pending or unanswered.
export function idle(page) {
  return page.waitForFunction(() => document.getElementById('plot').getAttribute('aria-busy') === 'false');
}

// axe-core's findings for the page as it is now (WCAG 2.1 A and AA and best
// practice), as "rule: target" lines; [] when clean. The checker runs through
// the debugging protocol, so the page's script policy does not apply to it.
const AXE = join(ROOT, 'node_modules', 'axe-core', 'axe.min.js');
export async function accessibility(page, context = 'body') {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) {
    await page.evaluate(readFileSync(AXE, 'utf8'));
  }
  const violations = await page.evaluate(async (where) => {
    const result = await window.axe.run(document.querySelector(where), {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
    });
    return result.violations.map((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')}`)).flat();
  }, context);
  return violations;
}

// Waits until `count` messages posted by the page satisfy `test`.
export async function posts(posted, test, count, what = 'posted calls') {
  await waitFor(() => posted.filter((text) => test(JSON.parse(text))).length >= count, what);
}

// ---------- What every browser test file shares ----------

// One browser for the test file: started before its first test, closed after
// its last. Returns a getter, since the browser exists only once started.
export function sharedBrowser() {
  const shared = { browser: null };
  before(async () => {
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
  });
  return () => shared.browser;
}

// The one way a test opens the page: a host and a page for one test, both
// gone when the test ends, which fails if the page raised an error.
//   host     lends a host the test started itself; otherwise one is started
//            with `driver` (default true) and `sim` (glissor-sim serve
//            options), `image` adding `--image FILE`;
//   wait     'drawn' (default): the first state is adopted and no curve
//            request is pending; 'ready': only adopted; 'none';
//   timeout  how long the wait may take (a large configuration is slow);
//   to       a page key to go to once loaded (the calibration page also
//            waits for its record button to take the focus);
// and openPage's options (ipc, hold, answer, load, init, viewport).
export async function openSession(
  t,
  browser,
  { host: lent, driver = true, sim = [], image = null, wait = 'drawn', timeout, to = null, ...options } = {},
) {
  const simArgs = image ? ['--image', image, ...sim] : sim;
  const host = lent ?? (await RealHost.start({ driver, sim: simArgs }));
  if (!lent) t.after(() => host.stop());
  const opened = await openPage(browser, host, options);
  const errors = [];
  opened.page.on('pageerror', (err) => errors.push(err.message));
  t.after(async () => {
    await opened.context.close();
    assert.deepEqual(errors, [], 'the page raised no error');
  });
  const { page } = opened;
  if (options.load !== false && wait !== 'none') {
    await ready(page, timeout);
    if (wait === 'drawn') await idle(page);
  }
  if (to) {
    await page.click(`.nav[data-page="${to}"]`);
    await page.waitForFunction(
      (key) => !document.getElementById(`page-${key}`).hidden && (key !== 'cal' || document.activeElement?.id === 'record'),
      to,
    );
  }
  return { host, ...opened };
}

// The browser of one test file and the session helper bound to it, with the
// file's own defaults for openSession's options.
export function browserSessions(defaults = {}) {
  const browser = sharedBrowser();
  return { browser, session: (t, options = {}) => openSession(t, browser(), { ...defaults, ...options }) };
}

// The image the stand-in driver holds, read as another program would.
export function driverImage(host) {
  const file = join(host.runtime, `image-${Date.now()}-${Math.random().toString(16).slice(2)}.bin`);
  const run = spawnSync(SIM, ['read', file], { env: host.env, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return readFileSync(file);
}

// Waits until a theme switch has taken effect: transitions start with the
// next style update, then every finite one has ended.
export async function settleTheme(page) {
  await page.evaluate(async () => {
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    await Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getComputedTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => {})),
    );
  });
}

// axe-core finds nothing in this theme and, after the real theme button, in
// the other; the page is left in the theme it started in.
export async function cleanInBothThemes(page, what) {
  for (let round = 0; round < 2; round += 1) {
    await settleTheme(page);
    const theme = await page.getAttribute('html', 'data-theme');
    assert.deepEqual(await accessibility(page), [], `${what}, ${theme} theme`);
    await page.click('#themeBtn');
  }
  await settleTheme(page);
}

// The data of a successful reply script as the host printed it.
export function replyData(script) {
  const reply = JSON.parse(script.slice(script.indexOf('(') + 1, script.lastIndexOf(')')));
  return reply.data;
}

// The text an element shows.
export const text = (page, selector) => page.locator(selector).textContent();

// ---------- What the screenshot scripts share ----------

// The folder the pictures go to: the script's argument, else build/screenshots.
export function screenshotFolder() {
  const out = process.argv[2] || join(BUILD, 'screenshots');
  mkdirSync(out, { recursive: true });
  return out;
}

// Opens the page of `host` in a new context of `browser` (as launchBrowser
// gives it) in `theme` ('light' or 'dark') at `width` × `height`, with its
// fonts in. `wait` false leaves out the wait for the first state (for a
// held init); openPage's other options (hold, answer, init …) pass on.
export async function openThemed(browser, host, { theme, width, height = 900, wait = true, ...options }) {
  const opened = await openPage(browser, host, { ...options, load: false, viewport: { width, height } });
  const { page } = opened;
  await page.addInitScript((value) => localStorage.setItem('theme', value), theme);
  await page.goto(`${ORIGIN}/`);
  if (wait) await ready(page);
  await page.evaluate(() => document.fonts.ready);
  return opened;
}

// Saves the page as `name`.png in `out` once its canvases are drawn and its
// transitions have ended, and prints the file's path.
export async function screenshot(page, out, name, { fullPage = true } = {}) {
  await settleTheme(page);
  const file = join(out, `${name}.png`);
  await page.screenshot({ path: file, fullPage });
  console.log(file);
  return file;
}
