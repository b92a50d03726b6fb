#!/usr/bin/env bash
# html-vs-browser.sh [seeds] [out dir]: lays a set of pages out in our engine and in a headless
# Chromium and prints, per element, both rectangles ("id x y width height", relative to the
# page's top element) and where they differ by more than a pixel, then a summary.
#
# The pages are those of tests/web/client/htmlbrowser_test.cpp (arrangements authors reported,
# screens as authors write them, pages of the layout tests and benchmarks) and `seeds`
# (default 300) generated pages of nested boxes (tests/web/client/htmlrandompage.h). Our half
# is the test HtmlVsBrowser.DISABLED_WritePages of the test build (build/test, configured as
# docs/engine.md says; the target test_web is built here), which loads every page with
# g_html.load into the root widget, DejaVu Sans and the tests' reset sheet, and writes our
# rectangles and a page for the browser whose script writes the browser's rectangles into it.
#
# Chromium is Debian's package `chromium`; when it is missing this script installs it with
# apt-get (as root, or through sudo). Nothing else installs it: the build does not need it.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seeds=${1:-300}
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/html-vs-browser.XXXXXX")}
build=${BUILD_DIR:-$here/build/test}

if ! command -v chromium >/dev/null 2>&1; then
  echo "html-vs-browser.sh: installing Debian's chromium" >&2
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
  else
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends chromium
  fi
fi
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  echo "html-vs-browser.sh: no build in $build (configure it as docs/engine.md says)" >&2
  exit 2
fi
cmake --build "$build" -j "${JOBS:-4}" --target test_web >&2

mkdir -p "$out"
run=(env VELMORA_HTML_VS_BROWSER_DIR="$out" VELMORA_HTML_VS_BROWSER_SEEDS="$seeds"
  ASAN_OPTIONS=detect_leaks=0 ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
  "$build/tests/test_web" --gtest_also_run_disabled_tests --gtest_filter='HtmlVsBrowser.DISABLED_WritePages')
if [ -z "${DISPLAY:-}" ]; then
  run=(xvfb-run -a "${run[@]}")
fi
"${run[@]}" >"$out/engine.log" 2>&1 || {
  echo "html-vs-browser.sh: our half failed, see $out/engine.log" >&2
  exit 1
}

# The browser's rectangles: the text of <pre id="velmora-rects"> in the page after its script.
for page in "$out"/*.html; do
  name=${page%.html}
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=800,600 \
    --dump-dom "file://$page" 2>/dev/null |
    awk '/<pre id="velmora-rects">/ { on = 1; sub(/.*<pre id="velmora-rects">/, "") }
         on && /<\/pre>/ { sub(/<\/pre>.*/, ""); if (length($0)) print; on = 0; exit }
         on && length($0) { print }' >"$name.browser"
done

# Per element: ours, the browser's, and "differs" where a value is more than 1 px apart.
total=0
differing=0
pages_differing=0
unsettled=0
for ours in "$out"/*.ours; do
  name=${ours%.ours}
  report=$(awk -v page="$(basename "$name")" '
    function abs(v) { return v < 0 ? -v : v }
    FNR == NR { b[$1] = $2 " " $3 " " $4 " " $5; next }
    /^#/ { printf "%s %s\n", page, $0; next }
    {
      o = $2 " " $3 " " $4 " " $5
      if (!($1 in b)) { printf "%s %-24s ours %-20s browser (none)          differs\n", page, $1, o; n++; d++; next }
      split(b[$1], v, " ")
      diff = abs($2 - v[1]) > 1 || abs($3 - v[2]) > 1 || abs($4 - v[3]) > 1 || abs($5 - v[4]) > 1
      printf "%s %-24s ours %-20s browser %-20s%s\n", page, $1, o, b[$1], diff ? " differs" : ""
      n++; d += diff
    }
    END { printf "#summary %d %d\n", n, d }' "$name.browser" "$ours")
  echo "$report" | grep -v '^#summary'
  grep -q '^# the page did not come to rest' "$ours" && unsettled=$((unsettled + 1))
  read -r _ n d <<<"$(echo "$report" | grep '^#summary')"
  total=$((total + n))
  differing=$((differing + d))
  [ "$d" -gt 0 ] && pages_differing=$((pages_differing + 1))
done
pages=$(ls "$out"/*.ours | wc -l)
echo "pages $pages (not at rest in our engine: $unsettled), differing $pages_differing; elements $total, differing $differing; files in $out"
