#!/usr/bin/env bash
# How deep a fuzz target gets from its seeds. Runs the libFuzzer build of the target
# (build/fuzz/fuzz/fuzz_<target>) from tests/fuzz/corpus/<target>/ (with the dictionary
# tests/fuzz/<target>.dict when there is one) for the given time, then replays the seeds and
# every input the run kept through two measuring builds of the same target and prints, per
# source file the replay entered and per area of the game, what they reached.
#
# Four measures side by side, each "reached / all" of the file:
#   regions     clang's source-based coverage (build/coverage/fuzz/fuzz_<target>): stretches of
#               the file's own code that run as a whole (a body, each side of a condition, each
#               case), each counted once;
#   branches    the same build's outcomes of each condition of the file;
#   edges       libFuzzer's edges of the fuzzing build itself (-print_coverage of
#               build/fuzz/fuzz/fuzz_<target>), summed over the functions whose source is the
#               file. That build has the sanitizers and inlines: a function's edges also hold
#               UBSan's failure blocks (with -fno-sanitize-recover every check has one, which no
#               correct run reaches) and the code of the headers inlined into it (containers,
#               string growth, the clean-ups of what they may throw);
#   own edges   libFuzzer's edges of a build made to measure them (build/fuzz-edges: libFuzzer's
#               instrumentation without sanitizers and without inlining, -fno-inline), replaying
#               the same inputs with -runs=0 -print_coverage=1: each function's edges are those
#               of its own code, and a header's functions (the standard library's among them)
#               keep theirs, counted under the header. A function's own clean-up paths (the
#               destructors of its locals when a read throws) stay in it.
#
#   scripts/fuzz-coverage.sh <target> [seconds]      (default 600; 0 replays the seeds alone)
#   options after them: --corpus DIR   keep the run's inputs in DIR (and start from what is there)
#                       --seeds DIR    start from DIR instead of the committed seeds
#                       --no-fuzz      only replay the seeds and DIR
# `make fuzz-coverage TARGET=<target> FUZZ_TIME=<seconds>` builds the three programs first. The
# fuzz run is one process under nice; what it finds is left in build/coverage/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz-coverage.sh <target> [seconds] [--corpus DIR] [--no-fuzz]}
shift
seconds=600
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
kept=""
seeds=$root/tests/fuzz/corpus/$target
fuzz=1
while [ $# -gt 0 ]; do
  case $1 in
    --corpus) kept=$(realpath -m "$2"); shift 2 ;;
    --seeds) seeds=$(realpath -m "$2"); shift 2 ;;
    --no-fuzz) fuzz=0; shift ;;
    *) echo "fuzz-coverage.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

fuzzer=$root/build/fuzz/fuzz/fuzz_$target
measured=$root/build/coverage/fuzz/fuzz_$target
own=$root/build/fuzz-edges/fuzz/fuzz_$target
for program in "$fuzzer" "$measured" "$own"; do
  [ -x "$program" ] || { echo "fuzz-coverage.sh: $program is not built (make fuzz-coverage TARGET=$target)" >&2; exit 1; }
done
[ -d "$seeds" ] || { echo "fuzz-coverage.sh: no seeds in $seeds" >&2; exit 1; }
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)

# Targets that draw or measure glyphs need a display: a virtual one of our own when none is set.
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
# The sanitizers' settings of the test runs (scripts/run-tests.sh): Mesa's and Xlib's own leaks
# are not reported (the fuzzing run's leak check at its end failed on the renderer's buffers),
# and LeakSanitizer does not guess at the size of Mesa's thread-local block.
export ASAN_OPTIONS=${ASAN_OPTIONS:-intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=virtual-display.sh
  source "$root/scripts/virtual-display.sh"
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
fi
corpus=${kept:-$scratch/corpus}
mkdir -p "$corpus" "$scratch/profiles"

if [ "$fuzz" = 1 ] && [ "$seconds" -gt 0 ]; then
  findings=$root/build/coverage/findings
  mkdir -p "$findings"
  dict=()
  [ -f "$root/tests/fuzz/$target.dict" ] && dict=(-dict="$root/tests/fuzz/$target.dict")
  echo "Fuzzing $target for $seconds s from $seeds ..."
  status=0
  nice -n 10 "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/$target-" \
    "${dict[@]}" "$corpus" "$seeds" >"$scratch/fuzz.log" 2>&1 || status=$?
  grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss_mb)' \
    "$scratch/fuzz.log" || true
  if grep -q 'disabled leak detection' "$scratch/fuzz.log"; then
    echo "libFuzzer turned per-input leak checking off during the run"
  else
    echo "Per-input leak checking stayed on for the whole run"
  fi
  if [ "$status" -ne 0 ]; then
    echo "The fuzz run failed (status $status); its end:" >&2
    tail -n 40 "$scratch/fuzz.log" >&2
  fi
fi

echo "Replaying $(find "$seeds" "$corpus" -type f | wc -l) inputs through the coverage build ..."
LLVM_PROFILE_FILE="$scratch/profiles/%p.profraw" "$measured" "$target" "$seeds" "$corpus" >"$scratch/replay.log" 2>&1 || {
  echo "The replay failed; its end:" >&2
  tail -n 20 "$scratch/replay.log" >&2
  exit 1
}
"$profdata" merge -sparse "$scratch"/profiles/*.profraw -o "$scratch/merged.profdata"
"$cov" export -summary-only -instr-profile="$scratch/merged.profdata" "$measured" >"$scratch/summary.json"
# libFuzzer's edges of the same inputs, in each build: its list of functions with their edges
# reached. -runs=0 runs every input once and stops; the empty folder first takes nothing in.
mkdir -p "$scratch/none"
edges_of() {
  "$1" -runs=0 -detect_leaks=0 -print_coverage=1 "$scratch/none" "$seeds" "$corpus" >"$scratch/$2.log" 2>&1 || {
    echo "The replay through $1 failed; its end:" >&2
    tail -n 20 "$scratch/$2.log" >&2
    exit 1
  }
  grep -E '^(UN)?COVERED_FUNC: ' "$scratch/$2.log" >"$scratch/$2.txt" || true
}
echo "Replaying them through the fuzzing build and the edge build ..."
edges_of "$fuzzer" edges
edges_of "$own" own

python3 - "$scratch/summary.json" "$scratch/edges.txt" "$scratch/own.txt" "$root/src/" <<'EOF'
import fnmatch, json, os, re, sys

summary, edges, own, src = sys.argv[1:5]
measures = ("regions", "branches", "edges", "own edges")
files = {}
for entry in json.load(open(summary))["data"][0]["files"]:
    name = entry["filename"]
    if name.startswith(src):
        files[name[len(src):]] = {"regions": entry["summary"]["regions"], "branches": entry["summary"]["branches"],
                                  "edges": {"covered": 0, "count": 0}, "own edges": {"covered": 0, "count": 0}}
for measure, listing in (("edges", edges), ("own edges", own)):
    for text in open(listing, errors="replace"):
        m = re.match(r"(UN)?COVERED_FUNC: hits: \d+ edges: (\d+)/(\d+) .* (\S+):\d+$", text.strip())
        if not m:
            continue
        path = os.path.normpath(m.group(4))
        if path.startswith(src) and path[len(src):] in files:
            e = files[path[len(src):]][measure]
            e["covered"] += int(m.group(2))
            e["count"] += int(m.group(3))

def counts(names):
    r = [0] * (2 * len(measures))
    for name in names:
        s = files[name]
        for i, measure in enumerate(measures):
            r[2 * i] += s[measure]["covered"]
            r[2 * i + 1] += s[measure]["count"]
    return r

def line(label, r):
    pct = lambda a, b: f"{100.0 * a / b:5.1f} %" if b else "    - "
    return "   ".join(f"{r[i]:6d} / {r[i + 1]:6d}  {pct(r[i], r[i + 1])}" for i in range(0, len(r), 2)) + f"   {label}"

header = "   ".join(f"{m:>15}  {'':7}" for m in measures)
print("\nPer file entered (regions, branches, libFuzzer's edges of the fuzzing build, its own edges):")
print(header)
for name in sorted(files):
    if files[name]["regions"]["covered"]:
        print(line(name, counts([name])))

def matching(patterns, excluded=()):
    return [n for n in files if any(fnmatch.fnmatch(n, p) for p in patterns)
            and not any(fnmatch.fnmatch(n, p) for p in excluded)]

protocol = "game/protocol/"
areas = [
    ("protocol readers (" + protocol + "*, without the sending and command files)",
     matching([protocol + "*.cpp", protocol + "*.h"],
              [protocol + "protocolgamesend.cpp", protocol + "gamecommands.cpp", protocol + "gamepanelcommands.cpp"])),
]
for label, stem in [("session and dispatch", "protocolgameparse"), ("receive path", "protocolgame"),
                    ("shared records", "protocolgamereaders"), ("map", "protocolgamemap"),
                    ("creatures", "protocolgamecreatures"), ("player", "protocolgameplayer"),
                    ("chat", "protocolgamechat"), ("containers, trade, market", "protocolgametrade"),
                    ("store and rewards", "protocolgamestore"), ("tasks and windows", "protocolgametasks"),
                    ("forge and wheel", "protocolgameforge"), ("prey and imbuement", "protocolgameprey"),
                    ("cyclopedia", "protocolgamecyclopedia"), ("bestiary and trackers", "protocolgamebestiary")]:
    areas.append(("protocol: " + label, matching([protocol + stem + ".cpp"])))
areas += [
    ("tiles", matching(["game/things/tile.cpp", "game/things/tile.h"])),
    ("local player", matching(["game/state/localplayer.cpp", "game/state/localplayer.h"])),
    ("containers", matching(["game/state/container.cpp", "game/state/container.h"])),
    ("map", matching(["game/map/map.cpp", "game/map/map.h"])),
    ("creatures", matching(["game/things/creature*.cpp", "game/things/creature.h"])),
]
print("\nPer area (regions, branches, libFuzzer's edges of the fuzzing build, its own edges):")
print(header)
for label, names in areas:
    if names and counts(names)[1]:
        print(line(label, counts(names)))
EOF
