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

