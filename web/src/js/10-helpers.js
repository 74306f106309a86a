// Kelvane page script. The sources under web/src/js are joined in name order
// into the one served app.js, inside a single function scope: nothing here is
// a page global. Data flows one way: the store holds the page's state, views
// render from it and turn user events into actions, and only the controller
// talks to the native side (window.ipc.postMessage out, window.kelvaneReply in).

// ---------- Helpers shared by every layer ----------

// Each view file adds its binder here; start-up binds them in file order.
const VIEWS = [];

const $ = (id) => document.getElementById(id);

const numberFormats = new Map();

function fmt(v, digits = 2) {
  let format = numberFormats.get(digits);
  if (!format) {
    format = new Intl.NumberFormat('ru-RU', {
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    });
    numberFormats.set(digits, format);
  }
  return format.format(v);
}

function degree(v) {
  const n = Number(v ?? 0);
  return fmt(n, Number.isInteger(n) ? 0 : 1) + '°';
}

const SVG = 'http://www.w3.org/2000/svg';

function icon(id) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('class', 'icon');
  svg.setAttribute('aria-hidden', 'true');
  const use = document.createElementNS(SVG, 'use');
  use.setAttribute('href', `icons.svg#${id}`);
  svg.append(use);
  return svg;
}

function element(tag, cls, text) {
  const el = document.createElement(tag);
  if (cls) el.className = cls;
  if (text !== undefined && text !== null) el.textContent = text;
  return el;
}

function button(text, cls, action) {
  const el = element('button', cls ? `btn ${cls}` : 'btn', text);
  el.type = 'button';
  if (action) el.addEventListener('click', action);
  return el;
}

function clone(value) {
  return structuredClone(value);
}

// A custom property of the document, as the current theme sets it.
function css(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

// Looks up elements once: { key: id } → { key: element }.
function lookup(ids) {
  return Object.fromEntries(Object.entries(ids).map(([key, id]) => [key, $(id)]));
}

// Sizes a canvas's backing store to its displayed size and lets callers draw
// in CSS pixels; null while the canvas is not shown.
function canvasContext(canvas) {
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  if (!width || !height) return null;
  const ratio = Math.min(window.devicePixelRatio || 1, 3);
  const backWidth = Math.round(width * ratio);
  const backHeight = Math.round(height * ratio);
  if (canvas.width !== backWidth || canvas.height !== backHeight) {
    canvas.width = backWidth;
    canvas.height = backHeight;
  }
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  return { ctx, width, height };
}

// A number as a person types it: a decimal comma or point, an optional sign
// (the typographic minus too) and exponent. Anything else, an empty text
// included, is NaN: a second separator must not quietly make another number.
const NUMBER_TEXT = /^[+-]?(\d+([.,]\d*)?|[.,]\d+)(e[+-]?\d+)?$/i;

function readNumber(text) {
  const trimmed = String(text ?? '').trim().replace('\u2212', '-');
  if (!NUMBER_TEXT.test(trimmed)) return NaN;
  return Number(trimmed.replace(',', '.'));
}

// The nice step (1, 2, 2.5, 5 or 10 times a power of ten) for a span of n.
function niceStep(n) {
  const p = 10 ** Math.floor(Math.log10(Math.max(n, 0.00001)));
  const m = n / p;
  if (m <= 1) return p;
  if (m <= 2) return 2 * p;
  if (m <= 2.5) return 2.5 * p;
  if (m <= 5) return 5 * p;
  return 10 * p;
}

// The smallest nice number (1, 2, 2.5 or 5 times a power of ten) not below n.
function niceAtLeast(n) {
  const p = 10 ** Math.floor(Math.log10(Math.max(n, 0.00001)));
  return [1, 2, 2.5, 5, 10].map((m) => m * p).find((v) => v >= n * (1 - 1e-12));
}

// Runs `draw` once per frame after any of `elements` changed size.
function watchCanvasSize(elements, draw) {
  let pending = false;
  const observer = new ResizeObserver(() => {
    if (pending) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      draw();
    });
  });
  for (const item of elements) observer.observe(item);
}

// Characters that would act on the text around them rather than show:
// control codes and the bidirectional embeddings, overrides, isolates and marks.
const HIDDEN_CHARACTERS = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/gu;

// A text from outside (a device or profile name, a file name) as it may be
// shown: C0 controls as their pictures (U+2400 …), the rest as \u escapes, so
// an override cannot reverse the line it stands in.
function shownText(text) {
  return String(text ?? '').replace(HIDDEN_CHARACTERS, (c) => {
    const code = c.codePointAt(0);
    if (code < 0x20) return String.fromCodePoint(0x2400 + code);
    if (code === 0x7f) return '\u2421';
    return `\\u${code.toString(16).toUpperCase().padStart(4, '0')}`;
  });
}

function markInvalid(input, bad) {
  if (bad) input.setAttribute('aria-invalid', 'true');
  else input.removeAttribute('aria-invalid');
}

// A name box sent to the native side (save, rename): its button waits for the
// answer, a refusal shows under it, and the focus returns to it once the
// answer is in. `form` is { input, status, button, pending }.
function renderNameForm(form, { error, pending }) {
  form.button.disabled = pending;
  form.status.textContent = error;
  markInvalid(form.input, Boolean(error));
  if (form.pending && !pending) form.input.focus();
  form.pending = pending;
}
