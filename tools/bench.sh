#!/usr/bin/env bash
# Builds the benchmarks into build-bench/ and runs each; every figure is a ratio with its aim.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
bash "$here/tools/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHOOFSTORM_BENCH=ON >/dev/null
targets=()
for source in "$here"/bench/*.cpp; do
  name=$(basename "$source" .cpp)
  targets+=("bench_$name")
done
cmake --build "$build" -j "$(nproc)" --target assets "${targets[@]}"
for target in "${targets[@]}"; do
  echo
  "$build/$target"
done
