#!/usr/bin/env bash
# Builds the VGM patch reader's and the GD3 tag reader's libFuzzer targets with clang in a build folder of
# their own, every library instrumented for coverage and checked by ASan and UBSan, makes a starting corpus
# of VGM files compiled by the program's own compiler for all six device profiles (YM2612 patches with PCM
# notes, and YM2413 user tones), and runs each target single-process for a bounded time.
# Usage: tests/vgm/run_fuzz.sh [seconds per target, default 60] [target ...]
# Targets: vgm_patch_reader_fuzz gd3_fuzz (default: both, in turn).
# A hang is anything that takes more than 10 s; no input may take more than 2 GB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(vgm_patch_reader_fuzz gd3_fuzz)
fi
build="$root/build-fuzz-vgm"

. "$root/tests/fuzz_common.sh"
fuzz_build "$build" "" make_fuzz_seeds "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export QT_QPA_PLATFORM=offscreen
files="$build/seeds/files"
rm -rf "$files"
"$build/tools/make_fuzz_seeds" vgmfile "$files"
for target in "${targets[@]}"; do
  seeds="$build/seeds/$target"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  case $target in
    vgm_patch_reader_fuzz)
      # The target's first byte chooses how it reads the rest: 1 is "a whole file", 0 "commands behind a
      # header of version 1.50 whose commands start at 0x100".
      for file in "$files"/*.vgm; do
        name=$(basename "$file" .vgm)
        { printf '\001'; cat "$file"; } >"$seeds/$name.whole"
        start=$((0x34 + $(od -An -tu4 -j52 -N4 "$file" | tr -d ' ')))
        { printf '\000'; tail -c +$((start + 1)) "$file"; } >"$seeds/$name.commands"
      done ;;
    gd3_fuzz) cp "$files"/*.vgm "$seeds/" ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  fuzz_run "$build" "$build/tests/vgm/fuzz/$target" "$seeds" "$seconds" -timeout=10 -rss_limit_mb=2048
done
