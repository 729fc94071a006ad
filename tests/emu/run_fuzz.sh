#!/bin/sh
# Builds the VGM fuzz target with clang, libFuzzer, AddressSanitizer and UBSan in its own build
# folder and runs it for a bounded time. Usage: tests/emu/run_fuzz.sh [seconds] [jobs]
set -eu
seconds=${1:-60}
jobs=${2:-1}
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELLO_FUZZ=ON -DVELLO_BENCH=OFF >/dev/null
cmake --build "$build" -j3 --target fuzz_vgm
corpus="$build/fuzz_vgm_corpus"
mkdir -p "$corpus"
cd "$build"
# Inputs are small files; a hang is anything that takes more than 10 s.
parallel=""
if [ "$jobs" -gt 1 ]; then
  parallel="-jobs=$jobs -workers=$jobs"
fi
"$build/tests/emu/fuzz/fuzz_vgm" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=4096 -print_final_stats=1 $parallel
