#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds (default 60).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
bash "$here/tools/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build-fuzz" -DHOOFSTORM_FUZZ=ON >/dev/null
cmake --build "$here/build-fuzz" -j "$(nproc)" --target fuzzers
# Libraries' own leaks on hostile input are not ours to fix; the tests suppress the same.
export LSAN_OPTIONS=suppressions=$here/tools/lsan.supp:print_suppressions=0
shopt -s nullglob
for target in "$here"/build-fuzz/fuzz_*; do
  name=$(basename "$target")
  corpus="$here/build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$here/fuzz/corpus/${name#fuzz_}" ] && seeds+=("$here/fuzz/corpus/${name#fuzz_}")
  echo "Fuzzing $name for $seconds s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "$corpus" "${seeds[@]}"
done
