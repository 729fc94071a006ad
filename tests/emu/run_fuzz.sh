#!/usr/bin/env bash
# Builds the VGM loader and interpreter's libFuzzer target with clang in a build folder of its own, every
# library instrumented for coverage and checked by ASan and UBSan, makes a starting corpus of VGM files
# compiled by the program's own compiler for every device profile, and runs the target single-process for
# a bounded time.
# Usage: tests/emu/run_fuzz.sh [seconds, default 60]
# Inputs are small files; a hang is anything that takes more than 10 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz-emu"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELLO_FUZZ=ON -DVELLO_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel 3 --target make_fuzz_seeds fuzz_vgm

export QT_QPA_PLATFORM=offscreen
seeds="$build/seeds/fuzz_vgm"
rm -rf "$seeds"
"$build/tools/make_fuzz_seeds" vgm "$seeds"
corpus="$build/corpus/fuzz_vgm"
mkdir -p "$corpus"
echo "== fuzz_vgm: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) inputs kept from earlier runs"
"$build/tests/emu/fuzz/fuzz_vgm" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=8192 -print_final_stats=1
