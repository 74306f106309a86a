#!/usr/bin/env bash
# Installs what is missing, builds the Release build, starts the stand-in
# driver with a demonstration configuration and opens Kelvane on it. Without a
# display the window runs under Xvfb: once the window shows the editor with
# the driver's state (read from its pixels), a screenshot is saved to
# build/run-screenshot.png and the window is closed.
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
for _ in $(seq 300); do
    grep -q "serving" "$runtime/glissor-sim.log" && break
    sleep 0.1
done
if ! grep -q "serving" "$runtime/glissor-sim.log"; then
    echo "glissor-sim did not start:" >&2
    cat "$runtime/glissor-sim.log" >&2
    exit 1
fi
echo "glissor-sim serves the demonstration configuration (profiles \"default\" and \"Игровой\", two mice)."

if [ -n "${DISPLAY:-}" ]; then
    echo "Opening Kelvane; close its window to end."
    XDG_RUNTIME_DIR="$runtime" build/bin/kelvane
    echo "Kelvane closed; the stand-in driver is stopped."
    exit 0
fi

echo "No display: running Kelvane under Xvfb until the window shows the editor."
export RUNTIME="$runtime"
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- bash -c '
    set -euo pipefail
    log="$RUNTIME/kelvane.log"
    KELVANE_TRACE=1 XDG_RUNTIME_DIR="$RUNTIME" build/bin/kelvane 2>"$log" &
    kelvane=$!
    # Waits until the window shows the page title, the plot and the settings
    # (pixels that differ from an unpainted window), then saves the screen.
    if ! build/bin/kelvane-screenshot --editor "$kelvane" 180 build/run-screenshot.png; then
        echo "The window did not show the editor in 180 s; what it showed is in build/run-screenshot.png:" >&2
        cat "$log" >&2
        kill "$kelvane"
        exit 1
    fi
    build/bin/kelvane-close-window "$kelvane"
    code=0
    wait "$kelvane" || code=$?
    echo "The window showed the editor; screenshot saved to build/run-screenshot.png; window closed (exit code $code)."
'
echo "The stand-in driver is stopped."
