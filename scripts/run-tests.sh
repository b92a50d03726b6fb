#!/usr/bin/env bash
# run-tests.sh <build dir> [cores]: runs every registered test; window and OpenGL tests get
# virtual X servers with Mesa's software renderer when no display is set.
set -euo pipefail
build_dir=$1
cores=${2:-$(nproc)}
# Two tests per core: every test is a process of its own, and many of them spend most of their
# time waiting (a loopback login or HTTP exchange, a watchdog, a client starting, idle frames),
# during which another test can use the core. On two cores the suite took 500 s with two jobs
# and 409 s with four, the cores then busy 98% of the time.
jobs=$((2 * cores))
here=$(cd "$(dirname "$0")/.." && pwd)

# intercept_tls_get_addr=0: LeakSanitizer's guess at the size of a dynamically loaded library's
# thread-local block (Mesa's) reads a header that is not there when the block happens to sit 16
# bytes past a page boundary, and its scan at exit then crashes on the bogus range ("Tracer
# caught signal 11"). Our own code is linked statically and its thread-locals are still scanned.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# ThreadSanitizer builds: any race report makes the program end with a failing code;
# reports inside the system's own libraries (Mesa, Xlib) are left out by the suppressions.
export TSAN_OPTIONS=${TSAN_OPTIONS:-exitcode=66:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp}
export LIBGL_ALWAYS_SOFTWARE=1
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

# Tests excluded by name (a ctest regular expression), for builds they cannot run in.
filter=()
if [ -n "${TSAN_EXCLUDE:-}" ]; then
  filter=(-E "$TSAN_EXCLUDE")
fi

# Tests that use the display as a shared thing (a mapped window, the pointer, the focus, the
# clipboard) are in the programs test_*_display and ask CTest for a "display" (RESOURCE_GROUPS);
# the resource file below says which displays there are. With a display already set they take
# turns on it. Without one, each parallel job gets a virtual X server of its own, so those tests
# run side by side, and every other test (hidden GL contexts drawing into frame buffers
# included) shares one more server. (Started by plain ctest instead, which hands out no
# resources, each display program waits for a lock on its display: tests/main/displaylock.h.)
cd "$build_dir"
work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an Xvfb on a free display number, left in $number.
start_server() {
  local out=$work/display.$1
  : > "$out"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out" >"$work/xvfb.$1.log" 2>&1 &
  servers+=($!)
  for _ in $(seq 100); do
    if [ -s "$out" ]; then
      number=$(tr -d '\n' < "$out")
      return 0
    fi
    sleep 0.1
  done
  echo "run-tests.sh: the virtual X server did not start:" >&2
  cat "$work/xvfb.$1.log" >&2
  return 1
}

ids=()
if [ -n "${DISPLAY:-}" ]; then
  ids=(current)
else
  start_server shared
  export DISPLAY=:$number
  for i in $(seq "$jobs"); do
    start_server "$i"
    ids+=("d$number")
  done
fi
{
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"display": ['
  sep=
  for id in "${ids[@]}"; do
    printf '%s{"id": "%s", "slots": 1}' "$sep" "$id"
    sep=', '
  done
  printf ']}]}\n'
} > "$work/resources.json"

status=0
ctest --output-on-failure -j "$jobs" --resource-spec-file "$work/resources.json" "${filter[@]}" || status=$?
exit $status
