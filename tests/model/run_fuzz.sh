#!/usr/bin/env bash
# Builds the model readers' libFuzzer targets with clang in a build folder of their own, every library
# instrumented for coverage and checked by ASan and UBSan, makes a starting corpus of small valid files
# with the program's own writers, and runs each target single-process for a bounded time.
# Usage: tests/model/run_fuzz.sh [seconds per target, default 60] [target ...]
# Targets: project_document_fuzz patch_file_fuzz layout_fuzz rom_fuzz opm_fuzz clipboard_fuzz (default: all,
# in turn).
# Each input must finish within a second and stay within 512 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(project_document_fuzz patch_file_fuzz layout_fuzz rom_fuzz opm_fuzz clipboard_fuzz)
fi
build="$root/build-fuzz-model"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELLO_FUZZ=ON -DVELLO_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel 3 --target make_fuzz_seeds "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export QT_QPA_PLATFORM=offscreen
for target in "${targets[@]}"; do
  seeds="$build/seeds/$target"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  case $target in
    project_document_fuzz)
      "$build/tools/make_fuzz_seeds" project "$seeds"
      cp "$root"/resources/templates/*.vlp "$seeds/" ;;
    patch_file_fuzz) "$build/tools/make_fuzz_seeds" patch "$seeds" ;;
    layout_fuzz)
      "$build/tools/make_fuzz_seeds" layout "$seeds"
      cp "$root/resources/factory/drums.lay" "$seeds/" ;;
    rom_fuzz) "$build/tools/make_fuzz_seeds" rom "$seeds" ;;
    opm_fuzz)
      "$build/tools/make_fuzz_seeds" opm "$seeds"
      cp "$root"/resources/factory/*.opm "$seeds/" ;;
    clipboard_fuzz) "$build/tools/make_fuzz_seeds" clipboard "$seeds" ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  # New inputs go to the first folder, which a later run starts from as well.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) inputs kept from earlier runs"
  "$build/tests/model/fuzz/$target" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 \
    -malloc_limit_mb=256 -print_final_stats=1
done
