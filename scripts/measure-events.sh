#!/usr/bin/env bash
# Rate of Lua-posted events inside the running client: a work directory whose init.lua posts
# bursts of 200,000 closures with g_dispatcher.addEvent once the main loop runs (three warm-up
# bursts, then five measured ones), under a virtual X server with Mesa's software renderer.
#   scripts/measure-events.sh [binary]    (default build/release/bin/velmora, a Release build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath "${1:-$root/build/release/bin/velmora}")
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null

# shellcheck source=virtual-display.sh
source "$root/scripts/virtual-display.sh"

mkdir -p "$scratch/work/user"
cp "$root/scripts/measure/events.lua" "$scratch/work/init.lua"
(cd "$scratch/work" && "$binary" "--user-dir=$scratch/work/user" >"$scratch/output.txt" 2>&1) || true
if ! grep -q '^EVENTS ' "$scratch/output.txt"; then
  echo "no figures; output:" >&2
  cat "$scratch/output.txt" >&2
  exit 1
fi
grep -E '^(WARM|EVENTS) ' "$scratch/output.txt" |
  awk '{ printf "%s %.2f M events/s (%.2f M per CPU second)\n", $1 == "WARM" ? "warm-up " : "measured", $2 / 1e6, $3 / 1e6 }'
