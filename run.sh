#!/usr/bin/env bash
# Installs what is missing, builds the Release build, starts the stand-in
# driver with a demonstration configuration and opens Kelvane on it. Without a
# display the window runs under Xvfb: once the page has answered `init`, a
# screenshot is saved to build/run-screenshot.png and the window is closed.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKELVANE_SANITIZE=OFF
cmake --build build -j"$(nproc)"

# The stand-in's device and write lock live in a runtime folder of their own.
runtime=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

build/bin/kelvane-demo-image "$runtime/demo.image"
XDG_RUNTIME_DIR="$runtime" build/bin/glissor-sim serve --image "$runtime/demo.image" \
    >"$runtime/glissor-sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    grep -q "serving" "$runtime/glissor-sim.log" && break
    sleep 0.1
done
echo "glissor-sim serves the demonstration configuration (profiles \"default\" and \"Игровой\", two mice)."

if [ -n "${DISPLAY:-}" ]; then
    echo "Opening Kelvane; close its window to end."
    XDG_RUNTIME_DIR="$runtime" build/bin/kelvane
    echo "Kelvane closed; the stand-in driver is stopped."
    exit 0
fi

echo "No display: running Kelvane under Xvfb until the page has answered init."
export RUNTIME="$runtime"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
    set -euo pipefail
    log="$RUNTIME/kelvane.log"
    KELVANE_TRACE=1 XDG_RUNTIME_DIR="$RUNTIME" build/bin/kelvane 2>"$log" &
    kelvane=$!
    for _ in $(seq 300); do
        grep -q "kelvane: script-done" "$log" && break
        sleep 0.1
    done
    if ! grep -q "kelvane: script-done" "$log"; then
        echo "The page did not answer init in 30 s:" >&2
        cat "$log" >&2
        kill "$kelvane"
        exit 1
    fi
    sleep 1.5   # let the page draw the state it received
    build/bin/kelvane-screenshot build/run-screenshot.png
    build/bin/kelvane-close-window "$kelvane"
    wait "$kelvane"
    echo "The page answered init; screenshot saved to build/run-screenshot.png; window closed (exit code $?)."
'
echo "The stand-in driver is stopped."
