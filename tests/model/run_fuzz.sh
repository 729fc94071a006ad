#!/usr/bin/env bash
# Builds the project document reader's libFuzzer target with clang (ASan and UBSan) and runs it for a
# bounded time. Usage: tests/model/run_fuzz.sh [seconds, default 60]
# Each input must finish within a second and stay within 512 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELLO_FUZZ=ON -DVELLO_SANITIZE=ON -DVELLO_BENCH=OFF >/dev/null
cmake --build "$build" --target project_document_fuzz --parallel 3

# Seeds: the built-in templates (documents of the earlier form, with spare bytes after them).
corpus="$build/project-fuzz-corpus"
mkdir -p "$corpus"
cp "$root"/resources/templates/*.vlp "$corpus/"

export ASAN_OPTIONS=detect_leaks=1
"$build/tests/model/fuzz/project_document_fuzz" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 \
  -malloc_limit_mb=256 "$corpus"
