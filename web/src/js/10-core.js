// Kelvane page script. The native side is reached only through
// window.ipc.postMessage; its replies come back through window.kelvaneReply.
//
// The sources under web/src/js are joined in name order into the one served
// app.js, inside a single function scope: nothing here is a page global.
// Each section keeps its state to itself and offers named functions; the
// sections meet only through those.

// ---------- Shared names and helpers ----------

const $ = (id) => document.getElementById(id);

// Curve modes as the native side numbers them.
const MODE = Object.freeze({
  CLASSIC: 0,
  JUMP: 1,
  NATURAL: 2,
  SYNCHRONOUS: 3,
  POWER: 4,
  LUT: 5,
  NONE: 6,
});

// Indexed by mode; a classic curve with exponent 2 is shown as "Линейный".
const MODE_NAMES = ['Классический', 'Скачок', 'Естественный', 'Синхронный', 'Степенной', 'Таблица LUT', 'Без ускорения'];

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
