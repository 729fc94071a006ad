#!/usr/bin/env bash
# Builds the MIDI reader's libFuzzer target with clang (ASan and UBSan) and runs it for a bounded time.
# Usage: tests/midi/run_fuzz.sh [seconds, default 60]
# Each input must finish within a second and stay within 512 MB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVELLO_FUZZ=ON -DVELLO_SANITIZE=ON -DVELLO_BENCH=OFF >/dev/null
cmake --build "$build" --target midi_reader_fuzz --parallel 3

# Seeds: a format 1 file with tempo, name, program change, running status, sysex and meta events.
corpus="$build/midi-fuzz-corpus"
mkdir -p "$corpus"
printf 'MThd\0\0\0\6\0\1\0\2\0\140MTrk\0\0\0\23\0\377\3\4Bass\0\377\121\3\7\241\40\0\377\57\0MTrk\0\0\0\26\0\300\5\0\220\74\144\140\76\120\0\360\1\367\201\100\74\0\0\377\57\0' \
  >"$corpus/seed-format1.mid"
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\15\0\220\74\177\203\140\200\74\0\0\377\57\0' >"$corpus/seed-one-note.mid"

export ASAN_OPTIONS=detect_leaks=1
"$build/tests/midi/fuzz/midi_reader_fuzz" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=512 \
  -malloc_limit_mb=256 "$corpus"
