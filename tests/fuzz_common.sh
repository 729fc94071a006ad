# Sourced by the folders' run_fuzz.sh scripts: the clang build every libFuzzer target needs and one bounded
# run of a target.

# fuzz_build <build folder> <extra linker flags> <targets...>
# Configures a build folder of its own with clang, every library instrumented for coverage and checked by
# ASan and UBSan, and builds the targets given.
fuzz_build() {
  local build=$1 link=$2
  shift 2
  local flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
  flags+=" -fno-omit-frame-pointer -g -O1"
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined${link:+ $link}" \
    -DVELLO_FUZZ=ON -DVELLO_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$build" --parallel 3 --target "$@"
}

# fuzz_run <build folder> <target program> <seeds folder> <seconds> [libFuzzer options...]
# Runs the target single-process for the time given. New inputs go to the corpus folder, which a later run
# starts from as well.
fuzz_run() {
  local build=$1 program=$2 seeds=$3 seconds=$4
  shift 4
  local name corpus
  name=$(basename "$program")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name: $(ls "$seeds" | wc -l) seeds, $(ls "$corpus" | wc -l) inputs kept from earlier runs"
  "$program" "$corpus" "$seeds" -max_total_time="$seconds" "$@" -print_final_stats=1
}
