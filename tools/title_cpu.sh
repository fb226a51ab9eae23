#!/usr/bin/env bash
# The game idling on its title screen under a private Xvfb: its share of a core and its presents.
# Usage: tools/title_cpu.sh [BUILD DIR] [SECONDS MEASURED] [PROGRAM]
# Run by hand on a quiet machine: other busy processes delay its wake-ups and raise the figures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-10}
program=$(realpath "${3:-$build/hoofstorm}")
settle=10  # seconds on the title before the window opens: start-up and the first pictures

work=$(mktemp -d /tmp/hoofstorm-title-cpu-XXXXXX)
xvfb_pid=
game_pid=
finish() {
  [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

cp -r "$build/assets" "$work/assets"
# A plain file, not a pipe, for -displayfd: Xvfb writes the number and the newline apart.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp -noreset \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec {display_fd}>&-
for _ in $(seq 100); do
  [[ $(wc -l <"$work/display") -ge 1 ]] && break
  sleep 0.1
done
display=":$(head -n 1 "$work/display")"
[[ $display != ":" ]] || { echo "Xvfb did not come up" >&2; exit 1; }

(cd "$work/assets" && DISPLAY=$display LD_PRELOAD="$build/libpresent_log.so" \
  HOOFSTORM_PRESENT_LOG="$work/presents.bin" exec "$program" >"$work/game.log" 2>&1) &
game_pid=$!
sleep "$settle"
[[ -f $work/presents.bin ]] || { echo "no presents: the shim is not in $build?" >&2; cat "$work/game.log" >&2; exit 1; }
kill -0 "$game_pid" 2>/dev/null || { echo "the game ended:" >&2; cat "$work/game.log" >&2; exit 1; }

# utime + stime of every thread of the game, in clock ticks; the name before them may hold spaces.
cpu_ticks() { sed 's/.*) //' "/proc/$game_pid/stat" | awk '{print $12 + $13}'; }
# The shim appends one 8-byte time per present: the window's presents are the records it added.
records() { echo $(($(stat -c %s "$work/presents.bin") / 8)); }
ticks_before=$(cpu_ticks)
records_before=$(records)
from_ns=$(date +%s%N)
sleep "$seconds"
ticks_after=$(cpu_ticks)
records_after=$(records)
to_ns=$(date +%s%N)

awk -v ticks=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" \
  -v ns=$((to_ns - from_ns)) 'BEGIN {printf "CPU: %.1f %% of a core\n", 100 * ticks / hz / (ns / 1e9)}'
od -An -v -t d8 -w8 "$work/presents.bin" | sed -n "$((records_before + 1)),${records_after}p" |
  awk 'NR == 1 {first = $1} NR > 1 {print ($1 - last) / 1e6} {last = $1; n = NR}
       END {printf "%d presents, %.3f a second\n", n, (n - 1) / ((last - first) / 1e9) > "/dev/stderr"}' \
    2>"$work/rate" | sort -g >"$work/intervals"
cat "$work/rate"
awk '$1 < 15.167 || $1 > 18.167 {off++} {v[NR] = $1}
     END {printf "median interval %.3f ms, %.2f %% of intervals more than 1.5 ms off 16.667 ms\n",
          v[int((NR + 1) / 2)], 100 * off / NR}' "$work/intervals"
