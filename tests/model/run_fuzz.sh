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

. "$root/tests/fuzz_common.sh"
fuzz_build "$build" "" make_fuzz_seeds "${targets[@]}"

# ASan holds every freed block in a quarantine of 256 MB by default, and the allocator keeps what leaves it
# for reuse: over a million small inputs the process grows past the 512 MB limit with no leak at all
# (measured on the layout target: 54 MB flat without the quarantine, 269 MB and climbing with it).
# 32 MB still catches a use after free of anything an input freed recently.
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32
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
  fuzz_run "$build" "$build/tests/model/fuzz/$target" "$seeds" "$seconds" \
    -timeout=1 -rss_limit_mb=512 -malloc_limit_mb=256
done
