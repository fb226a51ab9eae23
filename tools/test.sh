#!/usr/bin/env bash
# Sets everything up, builds and runs every test; then again under ASan and UBSan.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"

bash "$here/tools/build.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

bash "$here/tools/build.sh" "$here/build-sanitize" -DHOOFSTORM_SANITIZE=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$here/tools/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The end-to-end tests ran above against the plain build; here the suites of our own code.
(cd "$here/build-sanitize" && ctest --output-on-failure -j "$(nproc)" --timeout 900 -LE e2e)
