#!/usr/bin/env bash
# Lays pages out in our engine and in a headless Chromium and prints, per element, both
# rectangles ("name x y width height", relative to the page's top element) and "differs" where
# a value is further apart than the tolerance, then a summary.
#
#   html-vs-browser.sh [seeds] [out dir]
#       The engine's own set: the pages of tests/web/client/htmlbrowserpages.h (arrangements
#       authors reported, screens as authors write them, pages of the layout tests and
#       benchmarks) and `seeds` (default 300) generated pages of nested boxes
#       (tests/web/client/htmlrandompage.h), each with the tests' reset sheet. Elements with an
#       id are compared; "differs" is more than 1 px apart.
#   html-vs-browser.sh --pages PAGE.html... [SHEET.css...] [--out DIR]
#       An author's own pages, to check a screen before shipping it: each .html file is loaded
#       as it stands, its <style> and <link> sheets (read from its folder) with it, after every
#       .css file named, which each page gets as a module gives it with g_html.addGlobalStyle
#       (a reset sheet, say). Nothing else is added: no reset sheet of ours. Every element is
#       compared, named by its id or else by its path of tags from the nearest element with an
#       id ("list/div:2/span:1"); "differs" is more than 2 px apart.
#   html-vs-browser.sh --time [seeds] [out dir]
#       The built-in set timed: per page our time from g_html.load to rest and the browser's
#       parse and layout (the body set as innerHTML, then document.body.offsetHeight read), in
#       ms, their ratio, then the median ratio over all pages and over the hand-written ones.
#       Our half is the benchmark bench_htmlbrowser of the Release build build/bench (configured
#       as `make bench` does; BENCH_DIR names another), the median of REPEATS (default 5) runs
#       of at least MIN_TIME (0.05) s each; the browser's the median of nine batches of 20 ms.
#       CORES (a taskset list, say 12) runs both halves on those cores, BROWSER_CORES the
#       browser's on others.
#
# Our half of the rectangles is a test of the test build (build/test, configured as
# docs/engine.md says; the target test_web is built here; BUILD_DIR names another build):
# HtmlVsBrowser.DISABLED_WritePages or DISABLED_WriteAuthorPages, which load the pages with
# g_html.load into the root widget with DejaVu Sans at 12 px and write our rectangles and a page
# for the browser whose script writes the browser's rectangles into it. TOLERANCE overrides the
# mode's tolerance in pixels.
#
# Chromium is Debian's package `chromium`; when it is missing this script installs it with
# apt-get (as root, or through sudo). Nothing else installs it: the build does not need it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build/test}
bench=${BENCH_DIR:-$here/build/bench}

usage() {
  sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# ---- the arguments: a mode and what it takes
mode=builtin
seeds=300
out=
pages=()
sheets=()
if [ "${1:-}" = "--pages" ]; then
  mode=pages
  shift
  while [ $# -gt 0 ]; do
    case "$1" in
      --out) out=${2:?--out names no folder}; shift 2 ;;
      *.html | *.htm) pages+=("$(realpath "$1")"); shift ;;
      *.css) sheets+=("$(realpath "$1")"); shift ;;
      *) echo "html-vs-browser.sh: '$1' is no .html page or .css sheet" >&2; usage ;;
    esac
  done
  [ ${#pages[@]} -gt 0 ] || { echo "html-vs-browser.sh: --pages names no .html page" >&2; usage; }
  for file in "${pages[@]}" "${sheets[@]}"; do
    [ -f "$file" ] || { echo "html-vs-browser.sh: no file $file" >&2; exit 2; }
  done
else
  case "${1:-}" in
    -h | --help) usage ;;
    --time) mode=time; shift ;;
  esac
  seeds=${1:-300}
  out=${2:-}
fi
[ -n "$out" ] || out=$(mktemp -d "${TMPDIR:-/tmp}/html-vs-browser.XXXXXX")
mkdir -p "$out"
# The tolerance, and whether elements only the browser has are listed (an author's page:
# an element we did not build is a difference too).
case "$mode" in
  builtin | time) tolerance=${TOLERANCE:-1} both=0 ;;
  pages) tolerance=${TOLERANCE:-2} both=1 ;;
esac
# The cores of each half (none: wherever the system runs them).
pin=()
[ -n "${CORES:-}" ] && pin=(taskset -c "$CORES")
browser_pin=("${pin[@]}")
[ -n "${BROWSER_CORES:-}" ] && browser_pin=(taskset -c "$BROWSER_CORES")

# ---- what every mode needs: Chromium and the test build
need_chromium() {
  command -v chromium >/dev/null 2>&1 && return
  echo "html-vs-browser.sh: installing Debian's chromium" >&2
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
  else
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
  fi
}

# Builds the target in the build folder, which must be configured.
build_target() {
  local folder=$1 target=$2 how=$3
  if [ ! -f "$folder/build.ninja" ] && [ ! -f "$folder/Makefile" ]; then
    echo "html-vs-browser.sh: no build in $folder (configure it as $how says)" >&2
    exit 2
  fi
  cmake --build "$folder" -j "${JOBS:-4}" --target "$target" >&2
}

need_build() {
  case "$mode" in
    time) build_target "$bench" bench_htmlbrowser "make bench" ;;
    *) build_target "$build" test_web docs/engine.md ;;
  esac
}

# Runs one test of test_web (under Xvfb when there is no display) with the environment given
# as NAME=value words; its output goes to $out/engine.log.
run_engine_test() {
  local test=$1
  shift
  local run=(env "$@" VELMORA_HTML_VS_BROWSER_DIR="$out"
    ASAN_OPTIONS=detect_leaks=0 ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
    "$build/tests/test_web" --gtest_also_run_disabled_tests --gtest_filter="HtmlVsBrowser.$test")
  if [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a "${run[@]}")
  fi
  "${run[@]}" >"$out/engine.log" 2>&1 || {
    echo "html-vs-browser.sh: our half failed, see $out/engine.log" >&2
    exit 1
  }
}

# ---- the halves
engine_builtin() { run_engine_test DISABLED_WritePages VELMORA_HTML_VS_BROWSER_SEEDS="$seeds"; }

engine_pages() {
  run_engine_test DISABLED_WriteAuthorPages \
    VELMORA_HTML_VS_BROWSER_PAGES="$(printf '%s\n' "${pages[@]}")" \
    VELMORA_HTML_VS_BROWSER_SHEETS="$(printf '%s\n' ${sheets[@]+"${sheets[@]}"})"
}

# Our times: "page ms rested" in $out/ours.times, from the medians of the benchmark's runs (it
# writes the browser's pages too).
engine_time() {
  rm -f "$out"/*.html
  env VELMORA_HTML_VS_BROWSER_DIR="$out" VELMORA_HTML_VS_BROWSER_SEEDS="$seeds" ALSOFT_DRIVERS=null \
    ${pin[@]+"${pin[@]}"} "$bench/bench/bench_htmlbrowser" --benchmark_min_time="${MIN_TIME:-0.05}" \
    --benchmark_repetitions="${REPEATS:-5}" --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/engine.csv" --benchmark_out_format=csv >"$out/engine.log" 2>&1 || {
    echo "html-vs-browser.sh: our half failed, see $out/engine.log" >&2
    exit 1
  }
  awk -F, '$1 == "name" { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
    $1 ~ /_median"$/ {
      name = $1; gsub(/"/, "", name); sub(/^BM_HtmlBrowserPage\//, "", name); sub(/_median$/, "", name)
      print name, $column["real_time"], $column["rested"]
    }' "$out/engine.csv" >"$out/ours.times"
}

# The browser's rectangles: the text of <pre id="velmora-rects"> in each page after its script.
browser_half() {
  local page name
  for page in "$out"/*.html; do
    name=${page%.html}
    chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --allow-file-access-from-files \
      --window-size=800,600 --dump-dom "file://$page" 2>/dev/null |
      awk '/<pre id="velmora-rects">/ { on = 1; sub(/.*<pre id="velmora-rects">/, "") }
           on && /<\/pre>/ { sub(/<\/pre>.*/, ""); if (length($0)) print; on = 0; exit }
           on && length($0) { print }' >"$name.browser"
  done
}

# The browser's times: "page ms" in $out/browser.times, the text of <pre id="velmora-time">.
browser_time() {
  local page
  for page in "$out"/*.html; do
    printf '%s %s\n' "$(basename "${page%.html}")" "$(${browser_pin[@]+"${browser_pin[@]}"} chromium --headless \
      --no-sandbox --disable-gpu --hide-scrollbars --allow-file-access-from-files --window-size=800,600 \
      --dump-dom "file://$page" 2>/dev/null | sed -n 's/.*<pre id="velmora-time">\([0-9.]*\)<\/pre>.*/\1/p')"
  done >"$out/browser.times"
}

# Per page: both times and ours over the browser's; then the median ratios.
compare_time() {
  awk 'function median(v, n,   i, j, t) {
         for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
         return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
       }
       FNR == NR { browser[$1] = $2; next }
       {
         if (!($1 in browser) || browser[$1] <= 0) { printf "%-40s ours %9.3f ms  browser (none)\n", $1, $2; next }
         ratio = $2 / browser[$1]
         printf "%-40s ours %9.3f ms  browser %9.3f ms  ratio %6.2f%s\n", $1, $2, browser[$1], ratio,
           $3 == 1 ? "" : "  (not at rest in our engine)"
         all[++n] = ratio
         if ($1 !~ /^random-/) hand[++h] = ratio
       }
       END {
         if (n == 0) { print "no page timed in both engines"; exit 1 }
         printf "median ratio %.2f over %d pages", median(all, n), n
         if (h > 0) printf ", %.2f over the %d hand-written ones", median(hand, h), h
         printf "; files in %s\n", out
       }' out="$out" "$out/browser.times" "$out/ours.times"
}

# Per element: ours, the browser's, and "differs" where a value is more than $tolerance px apart.
compare() {
  local total=0 differing=0 pages_differing=0 unsettled=0 ours name report n d
  for ours in "$out"/*.ours; do
    name=${ours%.ours}
    report=$(awk -v page="$(basename "$name")" -v tolerance="$tolerance" -v both="$both" '
      function abs(v) { return v < 0 ? -v : v }
      FNR == NR { b[$1] = $2 " " $3 " " $4 " " $5; order[++count] = $1; next }
      /^#/ { printf "%s %s\n", page, $0; next }
      {
        o = $2 " " $3 " " $4 " " $5
        if (!($1 in b)) { printf "%s %-24s ours %-20s browser (none)          differs\n", page, $1, o; n++; d++; next }
        seen[$1] = 1
        split(b[$1], v, " ")
        diff = abs($2 - v[1]) > tolerance || abs($3 - v[2]) > tolerance || abs($4 - v[3]) > tolerance ||
               abs($5 - v[4]) > tolerance
        printf "%s %-24s ours %-20s browser %-20s%s\n", page, $1, o, b[$1], diff ? " differs" : ""
        n++; d += diff
      }
      END {
        # With both set, the elements only the browser has are listed too.
        for (i = 1; both && i <= count; i++)
          if (!(order[i] in seen)) {
            printf "%s %-24s ours (none)             browser %-20s differs\n", page, order[i], b[order[i]]; n++; d++
          }
        printf "#summary %d %d\n", n, d
      }' "$name.browser" "$ours")
    echo "$report" | grep -v '^#summary'
    grep -q '^# the page did not come to rest' "$ours" && unsettled=$((unsettled + 1))
    read -r _ n d <<<"$(echo "$report" | grep '^#summary')"
    total=$((total + n))
    differing=$((differing + d))
    [ "$d" -gt 0 ] && pages_differing=$((pages_differing + 1))
  done
  local count
  count=$(ls "$out"/*.ours | wc -l)
  echo "pages $count (not at rest in our engine: $unsettled), differing $pages_differing;" \
    "elements $total, differing by more than $tolerance px $differing; files in $out"
}

need_chromium
need_build
case "$mode" in
  builtin) engine_builtin ;;
  pages) engine_pages ;;
  time) engine_time ;;
esac
case "$mode" in
  time) browser_time; compare_time ;;
  *) browser_half; compare ;;
esac
