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

# Threaded code (devices, application, MIDI poller) runs once more under ThreadSanitizer; only the tests
# labelled "threads" and what they link are built. That build runs at low priority beside the tests below:
# the end-to-end tests run one at a time and mostly wait for sound, so it fills their idle time, and the
# tests keep the processor whenever they want it.
tbuild="$root/build-tsan"
cmake -S "$root" -B "$tbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLO_TSAN=ON -DVELLO_FUZZ=OFF \
      "${lean[@]}" "${cache[@]}" >/dev/null
setsid nice -n 19 cmake --build "$tbuild" --parallel "$jobs" --target vello_threaded_tests >"$tbuild/build.log" 2>&1 &
tsan_build=$!

# However the run ends, it ends by checking that no test left a process or a folder behind (a sound server,
# an end-to-end run's folder): each one left is named with its test, ended and removed, and fails the run.
finish() {
  local status=$?
  if [[ -n $tsan_build ]]; then
    kill -- -"$tsan_build" 2>/dev/null || true
  fi
  python3 "$root/scripts/check-leftovers.py" "$build" "$tbuild" || status=1
  exit "$status"
}
trap finish EXIT

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# An abort (a failed assertion, a fatal Qt message, an exception nobody caught) prints its backtrace too.
export ASAN_OPTIONS=detect_leaks=1:handle_abort=1
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"

if ! wait "$tsan_build"; then
  tsan_build=
  cat "$tbuild/build.log"
  exit 1
fi
tsan_build=
ctest --test-dir "$tbuild" --output-on-failure --parallel "$jobs" --no-tests=ignore "$@"
