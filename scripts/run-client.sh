#!/usr/bin/env bash
# Starts the client on a work directory; under a virtual X server when no display is set.
set -euo pipefail
binary=$(realpath "$1")
workdir=$(realpath "$2")
cd "$workdir"
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$binary" "${@:3}"
else
  exec "$binary" "${@:3}"
fi
