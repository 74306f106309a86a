#!/bin/sh
# Raw mouse input under Wine: starts the raw input probe (a Windows program,
# tests/desktop/windows/raw_input_probe.cpp), waits until its window is up,
# arms its calibration pass, then moves the X pointer to and fro along one
# row of the window with xdotool's relative moves until the probe has taken
# enough motion and ended. Wine passes raw motion only while the pointer is
# over one of its windows, so every move stays inside the client area. The
# probe's exit code is the result.
#
#   raw_input_test.sh PROBE.exe
#
# Needs an X display (tools/test-windows.sh runs the suite under Xvfb).
set -u
probe=$1
if [ -z "${DISPLAY:-}" ]; then
    echo "raw_input_test.sh: no X display (run tools/test-windows.sh)" >&2
    exit 1
fi
dir=$(mktemp -d)
trap 'exec 3>&-; rm -rf "$dir"' EXIT
mkfifo "$dir/in"
"$(dirname "$0")/run.sh" "$probe" <"$dir/in" >"$dir/out" &
pid=$!
exec 3>"$dir/in"

fail() {
    echo "raw_input_test.sh: $1; the probe's output:" >&2
    cat "$dir/out" >&2
    kill "$pid" 2>/dev/null
    wait "$pid"
    exit 1
}

# The probe's first line gives its client area on the screen.
deadline=$(($(date +%s) + 60))
while ! grep -q '^window ' "$dir/out"; do
    kill -0 "$pid" 2>/dev/null || fail "the probe ended without a window"
    [ "$(date +%s)" -lt "$deadline" ] || fail "no window within a minute"
    sleep 0.1
done
set -- $(grep '^window ' "$dir/out")
left=$2 top=$3 right=$4 bottom=$5

# The pointer is brought over the window before the pass is armed, so that
# only the relative moves below are raw motion of the pass.
eval "$(xdotool getmouselocation --shell)"
if [ "$X" -le $((left + 8)) ] || [ "$X" -ge $((right - 8)) ] ||
    [ "$Y" -le "$top" ] || [ "$Y" -ge "$bottom" ]; then
    X=$(((left + right) / 2)) Y=$(((top + bottom) / 2))
    xdotool mousemove "$X" "$Y"
fi
low=$((X - 160)) high=$((X + 160))
[ "$low" -gt $((left + 4)) ] || low=$((left + 4))
[ "$high" -lt $((right - 4)) ] || high=$((right - 4))
echo go >&3

# To and fro until the probe ends (it has counted enough, or failed), within
# a minute.
deadline=$(($(date +%s) + 60))
x=$X step=8
while kill -0 "$pid" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ]; do
    if [ $((x + step)) -gt "$high" ] || [ $((x + step)) -lt "$low" ]; then
        step=$((-step))
    fi
    x=$((x + step))
    xdotool mousemove_relative -- "$step" 0
done
kill -0 "$pid" 2>/dev/null && fail "too little raw motion reached the probe within a minute"
wait "$pid"
status=$?
cat "$dir/out"
exit "$status"
