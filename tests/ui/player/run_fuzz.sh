#!/usr/bin/env bash
# Builds the media player's file-reading libFuzzer target with clang in a build folder of its own, every
# library instrumented for coverage and checked by ASan and UBSan, makes a starting corpus of VGM files
# compiled by the program's own compiler for all six device profiles, and runs the target single-process
# for a bounded time.
# Usage: tests/ui/player/run_fuzz.sh [seconds, default 60]
# A hang is anything that takes more than 10 s; no input may take more than 2 GB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz-player"

. "$root/tests/fuzz_common.sh"
fuzz_build "$build" "" make_fuzz_seeds media_files_fuzz

export ASAN_OPTIONS=detect_leaks=1
export QT_QPA_PLATFORM=offscreen
seeds="$build/seeds/media_files_fuzz"
rm -rf "$seeds"
"$build/tools/make_fuzz_seeds" vgmfile "$seeds"
fuzz_run "$build" "$build/tests/ui/player/fuzz/media_files_fuzz" "$seeds" "$seconds" \
  -timeout=10 -rss_limit_mb=2048
