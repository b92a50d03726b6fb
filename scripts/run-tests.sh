#!/usr/bin/env bash
# Runs every registered test; window and OpenGL tests get a virtual X server with Mesa's
# software renderer when no display is set.
set -euo pipefail
build_dir=$1
jobs=${2:-$(nproc)}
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

cd "$build_dir"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ctest --output-on-failure -j "$jobs" "${filter[@]}"
else
  exec ctest --output-on-failure -j "$jobs" "${filter[@]}"
fi
