#!/usr/bin/env bash
# The Windows suite: builds Kelvane for 64-bit Windows with mingw-w64 in
# build-win and runs its tests under Wine through CTest. The first case,
# win_prefix, makes a fresh Wine prefix in build-win/wine-prefix (a Wine that
# cannot start fails it, and the cases that need it are not run); the last,
# win_prefix_stop, ends what Wine left running. Every case has a time-out.
#
# The Win32 shell's cases show windows, read the start-up dialog and move the
# pointer, so the whole suite runs on an X display of its own (Xvfb): no
# desktop of the person running it is touched, and CI, which has no display,
# runs it alike.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Debug
cmake --build build-win -j"$(nproc)"

cd build-win
xvfb-run -a -s "-screen 0 1600x1000x24" ctest --output-on-failure -j"$(nproc)"
