#!/usr/bin/env bash
# Builds the playlist editor's clipboard-reader libFuzzer target with clang in a build folder of its own,
# every library instrumented for coverage and checked by ASan and UBSan, makes a starting corpus of
# clipboard documents with the program's own writers, and runs the target single-process for a bounded time.
# Usage: tests/ui/playlist/run_fuzz.sh [seconds, default 60]
# A hang is anything that takes more than 10 s; no input may take more than 2 GB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz-playlist"

. "$root/tests/fuzz_common.sh"
fuzz_build "$build" "" make_fuzz_seeds playlist_clipboard_fuzz

export ASAN_OPTIONS=detect_leaks=1
export QT_QPA_PLATFORM=offscreen
seeds="$build/seeds/playlist_clipboard_fuzz"
rm -rf "$seeds"
"$build/tools/make_fuzz_seeds" clipboard "$seeds"
fuzz_run "$build" "$build/tests/ui/playlist/fuzz/playlist_clipboard_fuzz" "$seeds" "$seconds" \
  -timeout=10 -rss_limit_mb=2048
