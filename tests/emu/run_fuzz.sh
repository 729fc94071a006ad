#!/usr/bin/env bash
# Builds the engine's libFuzzer targets with clang in a build folder of their own, every library
# instrumented for coverage and checked by ASan and UBSan, makes a starting corpus of VGM files compiled by
# the program's own compiler for every device profile, and runs each target single-process for a bounded
# time: fuzz_vgm feeds the VGM loader and interpreter from memory, fuzz_vgz the file reader in front of
# them, plain and gzip-compressed (VGZ).
# Usage: tests/emu/run_fuzz.sh [seconds per target, default 60] [target ...]
# Targets: fuzz_vgm fuzz_vgz (default: both, in turn).
# Inputs are small files; a hang is anything that takes more than 10 s.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_vgm fuzz_vgz)
fi
build="$root/build-fuzz-emu"

. "$root/tests/fuzz_common.sh"
fuzz_build "$build" "" make_fuzz_seeds "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
vgm="$build/seeds/vgm"
rm -rf "$vgm"
"$build/tools/make_fuzz_seeds" vgm "$vgm"
for target in "${targets[@]}"; do
  seeds="$build/seeds/$target"
  rm -rf "$seeds"
  mkdir -p "$seeds"
  case $target in
    fuzz_vgm) cp "$vgm"/* "$seeds/" ;;
    fuzz_vgz)
      # The first byte chooses how the target reads the rest: 0x81 is "the file as it is, played", 0 "gzip it
      # first, info only".
      for file in "$vgm"/*.vgm; do
        name=$(basename "$file" .vgm)
        { printf '\201'; tail -c +2 "$file" | gzip -c; } >"$seeds/$name.vgz"
        { printf '\000'; tail -c +2 "$file"; } >"$seeds/$name.vgm"
      done ;;
    *) echo "unknown target $target" >&2; exit 2 ;;
  esac
  fuzz_run "$build" "$build/tests/emu/fuzz/$target" "$seeds" "$seconds" \
    -timeout=10 -rss_limit_mb=2048 -max_len=8192
done
