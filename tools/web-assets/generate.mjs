// Writes web/icons.svg from lucide-static and copies the two Roboto variable
// font subsets (with their licence) into web/. The output is committed, so
// building Kelvane needs no npm; run this only to change icons or fonts:
//   npm ci && node tools/web-assets/generate.mjs
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const web = join(root, 'web');
const require = createRequire(import.meta.url);
mkdirSync(web, { recursive: true });
const lucide = dirname(require.resolve('lucide-static/package.json'));
const roboto = dirname(require.resolve('@fontsource-variable/roboto/package.json'));

// Icons the page shows, then the ones kept in the sprite for later use.
const used = [
  'activity', 'crosshair', 'layers', 'mouse', 'radio', 'circle-help', 'panels-top-left',
  'sun', 'moon', 'rotate-ccw', 'check', 'arrow-right', 'sliders-horizontal', 'settings-2',
  'chevron-down', 'ruler', 'save', 'plus', 'x', 'circle', 'circle-check', 'library',
];
const spare = [
  'monitor', 'chevron-right', 'check-check', 'arrow-up-right', 'arrow-left', 'cable',
  'circle-dot', 'target', 'chart-no-axes-column-increasing', 'pointer', 'waypoints', 'info',
  'refresh-cw', 'plug-zap', 'unfold-horizontal', 'grip-vertical', 'move-horizontal', 'gauge',
  'waves', 'scan-line', 'keyboard', 'circle-alert', 'corner-down-right', 'settings', 'focus',
  'mouse-pointer-2', 'power', 'compass', 'panel-left', 'maximize-2', 'file-text',
];

// The drawing of one icon: the elements inside its <svg>, on one line.
function drawing(id) {
  const text = readFileSync(join(lucide, 'icons', `${id}.svg`), 'utf8');
  const inner = text.match(/<svg\b[^>]*>([\s\S]*)<\/svg>/);
  if (!inner) throw new Error(`lucide-static has no drawing for ${id}`);
  return inner[1]
    .split('\n')
    .map((line) => line.trim())
    .filter(Boolean)
    .join('')
    .replace(/\s*\/>/g, '/>');
}

const { version, license } = JSON.parse(readFileSync(join(lucide, 'package.json'), 'utf8'));
const symbols = [...used, ...spare].map(
  (id) => `<symbol id="${id}" viewBox="0 0 24 24">${drawing(id)}</symbol>`,
);
writeFileSync(
  join(web, 'icons.svg'),
  `<svg xmlns="http://www.w3.org/2000/svg">\n` +
    `<!-- Lucide icons (lucide-static ${version}), ${license} licence, (c) Lucide Icons and Contributors -->\n` +
    `${symbols.join('\n')}\n</svg>\n`,
);

copyFileSync(join(roboto, 'files', 'roboto-cyrillic-wght-normal.woff2'), join(web, 'font-ru.woff2'));
copyFileSync(join(roboto, 'files', 'roboto-latin-wght-normal.woff2'), join(web, 'font-latin.woff2'));
copyFileSync(join(roboto, 'LICENSE'), join(web, 'font-license.txt'));
console.log(`web/icons.svg: ${symbols.length} symbols; fonts and licence copied`);
