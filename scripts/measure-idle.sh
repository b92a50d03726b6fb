#!/usr/bin/env bash
# Idle cost of the client under a virtual X server with Mesa's software renderer: one static
# widget (the idle figure), then the shipped work directory data/ (copied, with the measurement
# appended to its init.lua), whose sample game replays its recording: the cost of a game on
# screen. For each: CPU of the whole process over ten seconds after a five-second warm-up,
# resident memory, and the frames composed and swapped, the interface-pool fills and the turns
# of both loops over the ten seconds after that (counted by the built-in profiler).
#   scripts/measure-idle.sh [binary]    (default build/release/bin/velmora)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/release/bin/velmora}")
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null

# shellcheck source=virtual-display.sh
source "$root/scripts/virtual-display.sh"

measure() { # name, work directory
  mkdir -p "$2/user"
  (cd "$2" && "$binary" "--user-dir=$2/user" >"$2/output.txt" 2>&1) || true
  echo "$1:"
  grep '^IDLE ' "$2/output.txt" | sed 's/^IDLE /  /' || { echo "  no figures; output:"; cat "$2/output.txt"; }
}

mkdir -p "$scratch/widget"
cat "$root/scripts/measure/static-widget.lua" "$root/scripts/measure/counters.lua" "$root/scripts/measure/idle.lua" >"$scratch/widget/init.lua"
measure "one static widget" "$scratch/widget"

cp -r "$root/data" "$scratch/data"
cat "$root/scripts/measure/counters.lua" "$root/scripts/measure/idle.lua" >>"$scratch/data/init.lua"
measure "data/" "$scratch/data"
