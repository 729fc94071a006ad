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

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELLO_FUZZ=ON -DVELLO_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel 3 --target make_fuzz_seeds midi_reader_fuzz

export ASAN_OPTIONS=detect_leaks=1
seeds="$build/seeds/midi_reader_fuzz"
rm -rf "$seeds"
"$build/tools/make_fuzz_seeds" midi "$seeds"
corpus="$build/corpus/midi_reader_fuzz"
mkdir -p "$corpus"
echo "== midi_reader_fuzz: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) inputs kept from earlier runs"
"$build/tests/midi/fuzz/midi_reader_fuzz" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 \
  -malloc_limit_mb=256 -print_final_stats=1
