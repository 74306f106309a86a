// Runs the browser tests under Node's test runner: the files given, or every
// *.test.mjs beside this script. Without the page tooling (npm ci), Chromium
// or the built host they are reported skipped (exit 77), not failed.
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const missing = [join(root, 'node_modules', 'playwright-core'), '/usr/bin/chromium'].filter((p) => !existsSync(p));
if (missing.length) {
  console.log(`browser tests skipped: missing ${missing.join(', ')} (run npm ci at the repository root)`);
  process.exit(77);
}
// The page is always served by the built host, which embeds it.
const bin = join(process.env.KELVANE_BUILD_DIR || join(root, 'build'), 'bin');
const unbuilt = ['kelvane-headless', 'glissor-sim'].map((name) => join(bin, name)).filter((p) => !existsSync(p));
if (unbuilt.length) {
  console.log(`browser tests skipped: missing ${unbuilt.join(', ')} (build them first)`);
  process.exit(77);
}
const given = process.argv.slice(2);
const files = given.length
  ? given
  : readdirSync(here)
      .filter((name) => name.endsWith('.test.mjs'))
      .sort()
      .map((name) => join(here, name));
const run = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], { stdio: 'inherit' });
process.exit(run.status ?? 1);
