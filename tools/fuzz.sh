#!/usr/bin/env bash
# Runs one fuzzing entry with libFuzzer:  tools/fuzz.sh ENTRY SECONDS [ARGS...]
#
# ENTRY is a folder name in fuzz/corpus (decode_call, config_image,
# profile_file, headless_line, raw_mouse). The entries are built with Clang in
# build-fuzz, apart from the g++ build. The run stops after SECONDS or ten
# million executions; the committed seeds in fuzz/corpus/ENTRY are then
# replaced by the smallest set of seeds and new inputs that covers what they
# all reach, and a crashing input is left in build-fuzz/findings/ENTRY.
# Extra ARGS go to libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
    echo "usage: tools/fuzz.sh ENTRY SECONDS [LIBFUZZER-ARGS...]" >&2
    exit 2
fi
entry=$1
seconds=$2
shift 2
if [ ! -d "fuzz/corpus/$entry" ]; then
    echo "no such entry: $entry" >&2
    exit 2
fi

# libFuzzer comes with Clang's runtime libraries.
if ! command -v clang++-16 >/dev/null ||
    ! dpkg-query -W -f='${Status}' libclang-rt-16-dev 2>/dev/null | grep -q "install ok installed"; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev
fi

# Clang 16 is the first to handle everything libstdc++ 12's <expected> uses
# (conditionally trivial destructors), yet announces concepts one revision
# short of what that header asks before it offers std::expected.
flags="-D__cpp_concepts=202002L -Wno-macro-redefined"
if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="$flags" -DKELVANE_SANITIZE=ON -DKELVANE_FUZZ=ON \
        -DKELVANE_TESTS=OFF -DKELVANE_BENCH=OFF >/dev/null
fi
nice cmake --build build-fuzz --target "fuzz_$entry" -j2

case $entry in
    config_image) max_len=24576 ;;
    decode_call | profile_file | headless_line) max_len=8192 ;;
    *) max_len=4096 ;;
esac

work=build-fuzz/work/$entry
findings=build-fuzz/findings/$entry
mkdir -p "$work" "$findings"
status=0
nice -n 19 "build-fuzz/bin/fuzz_$entry" -max_total_time="$seconds" -runs=10000000 \
    -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$@" "$work" "fuzz/corpus/$entry" || status=$?

# The committed seeds become the smallest set of the seeds and the new
# inputs that covers everything they reach together.
merged=build-fuzz/merged/$entry
rm -rf "$merged"
mkdir -p "$merged"
if nice -n 19 "build-fuzz/bin/fuzz_$entry" -set_cover_merge=1 -max_len="$max_len" \
    "$merged" "fuzz/corpus/$entry" "$work" >/dev/null 2>&1 && [ -n "$(ls -A "$merged")" ]; then
    rm -rf "fuzz/corpus/$entry"
    mv "$merged" "fuzz/corpus/$entry"
fi
exit $status
