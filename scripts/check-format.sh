#!/usr/bin/env bash
# Checks that every C++ file of src/, tests/ and bench/ is as clang-format writes it with the
# .clang-format at the top of the tree; fails naming each file it would change. With --fix it
# rewrites those files in place instead (what `make format` runs).
#   scripts/check-format.sh [--fix] [jobs]
# The tree is formatted with Debian 12's clang-format (14); another version breaks some lines
# differently, so the check refuses to judge with one.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
jobs=${1:-$(nproc)}
clang_format=${CLANG_FORMAT:-clang-format}

if ! version=$("$clang_format" --version 2>/dev/null); then
  echo "check-format.sh: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if ! [[ $version =~ version\ 14\. ]]; then
  echo "check-format.sh: the tree is formatted with clang-format 14, found: $version" >&2
  exit 2
fi

files() {
  find src tests bench -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.def' \) -print0 | sort -z
}

if [ "$fix" -eq 1 ]; then
  files | xargs -0 -r -P "$jobs" -n 32 "$clang_format" -i
  exit 0
fi

# One clang-format per 32 files (a process per file took four times as long on two cores): it
# names every file it would change in a diagnostic line of its own. A run that fails without
# naming a file (an unreadable file, a broken .clang-format) fails the check with its output.
export clang_format
unformatted=$(files | xargs -0 -r -P "$jobs" -n 32 sh -c '
  out=$("$clang_format" --dry-run --Werror "$@" 2>&1 >/dev/null) && exit 0
  named=$(printf "%s\n" "$out" | sed -n "s/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p")
  if [ -z "$named" ]; then
    printf "check-format.sh: clang-format failed:\n%s\n" "$out" >&2
    exit 255
  fi
  printf "%s\n" "$named"' sh | sort -u)
if [ -n "$unformatted" ]; then
  count=$(printf '%s\n' "$unformatted" | wc -l)
  echo "check-format.sh: $count file(s) are not formatted (make format rewrites them):" >&2
  printf '%s\n' "$unformatted" | sed 's/^/  /' >&2
  exit 1
fi
