#!/usr/bin/env bash
# Installs the Debian packages Kelvane needs to build, test and run, if any
# are missing. Safe to run again: it does nothing when all are present.
set -euo pipefail

packages=(
    g++ cmake make pkg-config git ca-certificates
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    clang-format
    libgtk-3-dev libwebkit2gtk-4.1-dev libxi-dev
    xvfb xauth xdotool dbus-x11
    nodejs npm chromium
    unicode-data
    g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${packages[@]}"; do
    # nodejs may come from another repository that already provides npm.
    if [ "$p" = npm ] && command -v npm >/dev/null; then
        continue
    fi
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
