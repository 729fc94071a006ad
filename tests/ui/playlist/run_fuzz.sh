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

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELLO_FUZZ=ON -DVELLO_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel 3 --target make_fuzz_seeds playlist_clipboard_fuzz

export ASAN_OPTIONS=detect_leaks=1
export QT_QPA_PLATFORM=offscreen
seeds="$build/seeds/playlist_clipboard_fuzz"
rm -rf "$seeds"
"$build/tools/make_fuzz_seeds" clipboard "$seeds"
corpus="$build/corpus/playlist_clipboard_fuzz"
mkdir -p "$corpus"
echo "== playlist_clipboard_fuzz: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) inputs kept from earlier runs"
"$build/tests/ui/playlist/fuzz/playlist_clipboard_fuzz" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1
