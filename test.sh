#!/usr/bin/env bash
# Installs what is missing, builds the Debug build with sanitizers and runs
# every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

if [ -f package-lock.json ]; then
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug -DKELVANE_SANITIZE=ON
cmake --build build -j"$(nproc)"

# Every sanitizer report ends the process that made it with a failure, test
# programs and the programs they start alike (they inherit these), so a
# report can never hide in a passing run.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

cd build
# The window tests need a display and a session bus; both end with the run.
linux_status=0
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --output-on-failure -j"$(nproc)" || linux_status=$?
cd ..

# The Windows suite: cross-built with mingw-w64, run under Wine.
windows_status=0
tools/test-windows.sh || windows_status=$?

[ "$linux_status" -eq 0 ] && [ "$windows_status" -eq 0 ]
