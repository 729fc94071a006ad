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

# libtorch's programs link with --exclude-libs,ALL, which would hide a static ASan runtime's allocator and
# interceptors from the shared libraries: use the shared runtime.
runtime=$(clang -print-runtime-dir)
. "$root/tests/fuzz_common.sh"
fuzz_build "$build" "-shared-libsan -Wl,-rpath,$runtime" make_model_seeds model_document_fuzz

# The shared runtime loads after libstdc++, which allocates nothing before it is in place.
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0
seeds="$build/seeds/model_document_fuzz"
rm -rf "$seeds"
"$build/tests/songmaker/fuzz/make_model_seeds" "$seeds"
fuzz_run "$build" "$build/tests/songmaker/fuzz/model_document_fuzz" "$seeds" "$seconds" -timeout=10 \
  -rss_limit_mb=2048 -max_len=65536
