#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, then builds the threaded parts with ThreadSanitizer and runs their tests again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)

build="$root/build-test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLO_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel "$jobs"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=detect_leaks=1
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "$@"

# Threaded code (devices, application, MIDI poller) runs once more under ThreadSanitizer.
if [ -f "$root/tests/device/CMakeLists.txt" ] || [ -f "$root/tests/midi/CMakeLists.txt" ]; then
  tbuild="$root/build-tsan"
  cmake -S "$root" -B "$tbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLO_TSAN=ON -DVELLO_BENCH=OFF -DVELLO_FUZZ=OFF >/dev/null
  cmake --build "$tbuild" --parallel "$jobs"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  ctest --test-dir "$tbuild" --output-on-failure --parallel "$jobs" --no-tests=ignore
fi
