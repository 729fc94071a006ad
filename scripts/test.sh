#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then builds the threaded parts with ThreadSanitizer and runs their tests again.
# Extra arguments go to both ctest runs (e.g. -R Playlist).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)

# ccache, when installed, makes a second run cheap.
cache=()
if command -v ccache >/dev/null 2>&1; then
  cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Line tables are enough for a sanitizer's backtrace and cost a fifth of a full debug build's time; the
# benchmarks are built and run on their own, in Release.
lean=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELLO_BENCH=OFF)

build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLO_SANITIZE=ON "${lean[@]}" "${cache[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# An abort (a failed assertion, a fatal Qt message, an exception nobody caught) prints its backtrace too.
export ASAN_OPTIONS=detect_leaks=1:handle_abort=1
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"

# Threaded code (devices, application, MIDI poller) runs once more under ThreadSanitizer; only the
# tests labelled "threads" and what they link are built.
if [ -f "$root/tests/device/CMakeLists.txt" ] || [ -f "$root/tests/midi/CMakeLists.txt" ]; then
  tbuild="$root/build-tsan"
  cmake -S "$root" -B "$tbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLO_TSAN=ON -DVELLO_FUZZ=OFF \
        "${lean[@]}" "${cache[@]}" >/dev/null
  cmake --build "$tbuild" --parallel "$jobs" --target vello_threaded_tests
  ctest --test-dir "$tbuild" --output-on-failure --parallel "$jobs" --no-tests=ignore "$@"
fi
