// ---------- Number box: a text input that reads and steps Russian decimals ----------

// Shift with an arrow key steps ten times as far.
const BIG_STEP = 10;

// A number box shows the locale's decimal comma and reads a comma or a point.
function boxText(value) {
  return Number.isFinite(value) ? String(value).replace('.', ',') : '';
}

// The box's own limits, from its min and max attributes.
function boxLimits(input) {
  const bound = (name) => (input.hasAttribute(name) ? Number(input.getAttribute(name)) : undefined);
  return { min: bound('min'), max: bound('max') };
}

// The typed value when it is a number within the box's limits, else NaN.
function boxValue(input) {
  const value = readNumber(input.value);
  const { min, max } = boxLimits(input);
  if ((min !== undefined && value < min) || (max !== undefined && value > max)) return NaN;
  return value;
}

// The tooltip names what the box accepts.
function rangeText(input) {
  const { min, max } = boxLimits(input);
  if (min !== undefined && max !== undefined) return `Число от ${boxText(min)} до ${boxText(max)}`;
  if (min !== undefined) return `Число не меньше ${boxText(min)}`;
  if (max !== undefined) return `Число не больше ${boxText(max)}`;
  return 'Любое число';
}

// Makes a text input a decimal number box: limits in its ARIA values and
// tooltip, arrow keys stepping from the typed (or last good) value.
function numberBox(input, step, lastGood) {
  input.type = 'text';
  input.inputMode = 'decimal';
  input.autocomplete = 'off';
  input.spellcheck = false;
  input.setAttribute('role', 'spinbutton');
  const { min, max } = boxLimits(input);
  if (min !== undefined) input.setAttribute('aria-valuemin', String(min));
  if (max !== undefined) input.setAttribute('aria-valuemax', String(max));
  input.title = rangeText(input);
  input.addEventListener('keydown', (event) => {
    const direction = { ArrowUp: 1, ArrowDown: -1 }[event.key];
    if (!direction || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const typed = readNumber(input.value);
    const from = Number.isFinite(typed) ? typed : lastGood();
    if (!Number.isFinite(from)) return;
    // toPrecision drops the binary noise of the sum (0.1 + 0.2).
    let next = Number((from + direction * step * (event.shiftKey ? BIG_STEP : 1)).toPrecision(12));
    const limits = boxLimits(input);
    if (limits.min !== undefined) next = Math.max(next, limits.min);
    if (limits.max !== undefined) next = Math.min(next, limits.max);
    input.value = boxText(next);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

function showBox(input, value) {
  input.value = boxText(value);
  input.setAttribute('aria-valuenow', String(value));
}


// What a decimal box accepts, said under it while its text is refused.
function boxHint(input) {
  const { min, max } = boxLimits(input);
  if (min !== undefined && max !== undefined) return `Введите число от ${boxText(min)} до ${boxText(max)}`;
  if (min !== undefined) return `Введите число не меньше ${boxText(min)}`;
  if (max !== undefined) return `Введите число не больше ${boxText(max)}`;
  return 'Введите число';
}

// A whole number as a person types it: digits only, so a decimal comma or
// point is refused rather than dropped ("1,5" must never become 15).
function readInteger(text) {
  const trimmed = String(text ?? '').trim();
  return /^\d+$/.test(trimmed) ? Number(trimmed) : NaN;
}

// The line under a field that says why its text is refused, made on first
// need: inside the field's label (the box then names itself, so the line
// does not join its name), else at the end of the box's group.
const fieldNotes = new WeakMap();

function fieldNote(input) {
  let note = fieldNotes.get(input);
  if (note) return note;
  note = element('small', 'field-error');
  note.id = `${input.id || `field-${input.dataset.field}`}Error`;
  note.hidden = true;
  // Said once it appears, without taking the focus away from typing.
  note.setAttribute('aria-live', 'polite');
  const label = input.closest('label.field');
  if (label) {
    if (!input.hasAttribute('aria-label')) input.setAttribute('aria-label', label.firstElementChild.textContent);
    label.append(note);
  } else {
    (input.closest('.param') ?? input.parentElement).append(note);
  }
  fieldNotes.set(input, note);
  return note;
}

// Shows `text` under `input` as its error message; '' hides it.
function showFieldError(input, text) {
  if (!text && !fieldNotes.has(input)) return;
  const note = fieldNote(input);
  note.textContent = text;
  note.hidden = !text;
  if (text) input.setAttribute('aria-errormessage', note.id);
  else input.removeAttribute('aria-errormessage');
}
