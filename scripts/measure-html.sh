#!/usr/bin/env bash
# What an HTML page costs the running client, under a virtual X server with Mesa's software
# renderer: each page is loaded alone, in a client of its own, with g_html.load into a widget of
# 1000 x 700 at the root of a 1280 x 720 window (--root: into the root widget), the sheets read
# first with g_html.addGlobalStyle, the widget font DejaVu Sans at --font-size pixels (11, the
# size of the shipped game setup, by default); --widgets DIR first runs a module's widget classes
# and styles for pages (htmlwidgets.lua and htmlwidgets.luui of DIR, as data/modules/game has them
# for its options.html). Per page: the time from the load to rest, then,
# for one second from one second after the load, the geometry events of the page's widgets, the
# CPU of the whole process and the frames composed and interface-pool fills
# (scripts/measure/html-pages.lua says how rest is found).
#   scripts/measure-html.sh [binary] [--css SHEET.css]... [--font-size N] [--root] [--widgets DIR] PAGE.html...
# --history runs the steps of a change and its revert on NEST.html instead (the page with #t4,
# a level's text, its first child; LONG.html is the same page with that text long) and prints
# the page's height after each; --hide ID adds the steps of the page with the element ID hidden.
#   scripts/measure-html.sh [binary] --history NEST.html LONG.html [--hide ID] [--css SHEET.css]...
# (default binary build/release/bin/velmora)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary="$root/build/release/bin/velmora"
if [ $# -gt 0 ] && [ -f "$1" ] && [ -x "$1" ]; then
  binary=$1
  shift
fi
binary=$(realpath "$binary")

pages=() sheets=() font_size=11 host=widget history=0 hide='' widgets=''
while [ $# -gt 0 ]; do
  case $1 in
  --css) sheets+=("$(realpath "$2")") && shift ;;
  --font-size) font_size=$2 && shift ;;
  --root) host=root ;;
  --history) history=1 ;;
  --hide) hide=$2 && shift ;;
  --widgets) widgets=$(realpath "$2") && shift ;;
  *) pages+=("$(realpath "$1")") ;;
  esac
  shift
done
[ ${#pages[@]} -gt 0 ] || { sed -n '2,17p' "$0" >&2; exit 2; }
[ "$history" = 0 ] || [ ${#pages[@]} = 2 ] || { echo "--history takes NEST.html and LONG.html" >&2; exit 2; }
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null

# shellcheck source=virtual-display.sh
source "$root/scripts/virtual-display.sh"

lua_list() { # the files' names as a Lua list
  local out='{' file
  for file in "$@"; do out+="'$(basename "$file")', "; done
  echo "$out}"
}

# A work directory: the files under modules/measure/, the fonts in data/setup.luml, and init.lua,
# the settings (MeasureHtml) before the measurement.
workdir() { # folder, Lua fields of MeasureHtml
  mkdir -p "$1/user" "$1/data" "$1/modules/measure"
  cp "${sheets[@]}" "$1/modules/measure/" 2>/dev/null || true
  [ -z "$widgets" ] || cp "$widgets/htmlwidgets.lua" "$widgets/htmlwidgets.luui" "$1/modules/measure/"
  local font="/DejaVuSans.ttf|$font_size"
  printf 'font\n  creature-text: %s\n  animated-text: %s\n  static-text: %s\n  widget: %s\n  item-count: %s\n' \
    "$font" "$font" "$font" "$font" "/DejaVuSans.ttf|8" >"$1/data/setup.luml"
  {
    echo "MeasureHtml = { $2, sheets = $(lua_list ${sheets[@]+"${sheets[@]}"}), host = '$host', widgets = $([ -n "$widgets" ] && echo true || echo false) }"
    cat "$root/scripts/measure/counters.lua" "$root/scripts/measure/html-pages.lua"
  } >"$1/init.lua"
}

run() { # folder; a client that does not finish in two minutes is stopped
  (cd "$1" && timeout 120 "$binary" "--user-dir=$1/user" >"$1/output.txt" 2>&1) || echo "(the client ended with $?)" >>"$1/output.txt"
}

if [ "$history" = 1 ]; then
  dir="$scratch/history"
  fields="mode = 'history', nest = '$(basename "${pages[0]}")', long = '$(basename "${pages[1]}")'"
  if [ -n "$hide" ]; then
    fields+=", hidden = 'hidden.html', hide = '$hide'"
  fi
  workdir "$dir" "$fields"
  cp "${pages[@]}" "$dir/modules/measure/"
  if [ -n "$hide" ]; then
    sed "s|</style>|#$hide { display: none }\n</style>|" "${pages[0]}" >"$dir/modules/measure/hidden.html"
  fi
  run "$dir"
  echo "$(basename "${pages[0]}") (DejaVu Sans $font_size, $host):"
  grep '^HISTORY ' "$dir/output.txt" | awk '{ printf "  %-24s %s px\n", $2, $3 }' ||
    { echo "  no figures; output:"; cat "$dir/output.txt"; }
  exit 0
fi

printf '%-48s %9s %11s %8s %7s %7s %6s %8s %7s\n' page rest_ms moves_to_rest moves cpu_ms frames fills widgets height
for page in "${pages[@]}"; do
  dir="$scratch/$(basename "$page" .html)"
  workdir "$dir" "mode = 'page', page = '$(basename "$page")'"
  cp "$page" "$dir/modules/measure/"
  run "$dir"
  figure() { awk -v name="$1" '$1 == "HTML" && $2 == name { print $3 }' "$dir/output.txt"; }
  if ! grep -q '^HTML geometry_events ' "$dir/output.txt"; then
    echo "$(basename "$page"): no figures; output:"
    tail -n 20 "$dir/output.txt"
    continue
  fi
  printf '%-48s %9s %11s %8s %7s %7s %6s %8s %7s\n' "$(basename "$page")" "$(figure load_to_rest_ms)" \
    "$(figure moves_to_rest)" "$(figure geometry_events)" "$(figure cpu_ms)" "$(figure frames_composed)" \
    "$(figure ui_fills)" "$(figure widgets)" "$(figure height)"
  grep "^HTML error " "$dir/output.txt" || true
  [ -z "${MEASURE_HTML_LOG:-}" ] || cat "$dir/output.txt"
done
