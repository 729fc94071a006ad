#!/usr/bin/env bash
# Builds the MIDI reader's libFuzzer target with clang in a build folder of its own, every library
# instrumented for coverage and checked by ASan and UBSan, makes a starting corpus of MIDI files with the
# program's own writer (and two hand-made ones), and runs the target single-process for a bounded time.
# Usage: tests/midi/run_fuzz.sh [seconds, default 60]
# Each input must finish within a second and stay within 512 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz-midi"

. "$root/tests/fuzz_common.sh"
fuzz_build "$build" "" make_fuzz_seeds midi_reader_fuzz

export ASAN_OPTIONS=detect_leaks=1
seeds="$build/seeds/midi_reader_fuzz"
rm -rf "$seeds"
"$build/tools/make_fuzz_seeds" midi "$seeds"
fuzz_run "$build" "$build/tests/midi/fuzz/midi_reader_fuzz" "$seeds" "$seconds" \
  -timeout=1 -rss_limit_mb=512 -malloc_limit_mb=256
