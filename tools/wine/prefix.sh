#!/bin/sh
# Makes a fresh Wine prefix for one test run, or ends the Wine processes of
# one.
#
#   prefix.sh create DIR   removes DIR, creates the prefix there (wineboot)
#   prefix.sh stop DIR     ends every Wine process of that prefix
#
# A Wine that cannot start fails here within a bounded time, with its output,
# instead of hanging the tests that follow.
set -eu
action=$1
dir=$2
export WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case "$action" in
create)
    if [ -d "$dir" ]; then
        timeout 30 wineserver -k 2>/dev/null || true
        rm -rf "$dir"
    fi
    mkdir -p "$dir"
    log="$dir.log"
    if ! timeout --kill-after=10 300 wine wineboot -i >"$log" 2>&1; then
        echo "prefix.sh: wineboot failed or timed out; its output:" >&2
        cat "$log" >&2
        exit 1
    fi
    # wineboot returns before the registry is written out.
    timeout 60 wineserver -w || true
    if [ ! -f "$dir/system.reg" ]; then
        echo "prefix.sh: no prefix was made in $dir" >&2
        cat "$log" >&2
        exit 1
    fi
    ;;
stop)
    timeout 30 wineserver -k 2>/dev/null || true
    ;;
*)
    echo "usage: prefix.sh create|stop DIR" >&2
    exit 2
    ;;
esac
