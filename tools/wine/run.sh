#!/bin/sh
# Runs one Windows program under Wine: CTest's cross-compiling emulator for
# the Windows build. The prefix is the build's own (WINEPREFIX, set by CTest
# for every case and made afresh by the win_prefix case); a program that
# does not end within KELVANE_WINE_TIMEOUT seconds is killed, so that no
# test can hang the run.
set -eu
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "run.sh: no Wine prefix at '${WINEPREFIX:-}' (run the win_prefix case first)" >&2
    exit 125
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs: nothing of ours uses .NET or MSHTML.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec timeout --kill-after=10 "${KELVANE_WINE_TIMEOUT:-600}" wine "$@"
