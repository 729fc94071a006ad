#!/usr/bin/env bash
# Builds the songmaker's model-file libFuzzer target with clang in a build folder of its own, every library
# instrumented for coverage and checked by ASan and UBSan, makes a starting corpus of model documents with
# the program's own writer, and runs the target single-process for a bounded time.
# Usage: tests/songmaker/run_fuzz.sh [seconds, default 60]
# A hang is anything that takes more than 10 s; no input may take more than 2 GB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz-songmaker"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
# libtorch's programs link with --exclude-libs,ALL, which would hide a static ASan runtime's allocator and
# interceptors from the shared libraries: use the shared runtime.
runtime=$(clang -print-runtime-dir)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined -shared-libsan -Wl,-rpath,$runtime" \
  -DVELLO_FUZZ=ON -DVELLO_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel 3 --target make_model_seeds model_document_fuzz

# The shared runtime loads after libstdc++, which allocates nothing before it is in place.
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0
seeds="$build/seeds/model_document_fuzz"
rm -rf "$seeds"
"$build/tests/songmaker/fuzz/make_model_seeds" "$seeds"
corpus="$build/corpus/model_document_fuzz"
mkdir -p "$corpus"
echo "== model_document_fuzz: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) inputs kept from earlier runs"
"$build/tests/songmaker/fuzz/model_document_fuzz" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
