#!/usr/bin/env bash
# Sets everything up and starts the game in the folder of its pictures and sounds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
bash "$here/tools/build.sh" "$here/build"
cd "$here/build/assets"
exec "$here/build/hoofstorm"
