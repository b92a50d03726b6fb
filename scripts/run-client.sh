#!/usr/bin/env bash
# Starts the client on a work directory. With no display set it runs headless on a virtual X
# server of its own and with OpenAL Soft's null sound output: nothing is shown or heard.
# Ctrl-C closes the client as closing its window would (modules unloaded, exit code 0), and
# the virtual display goes only after the client ended.
set -euo pipefail
binary=$(realpath "$1")
workdir=$(realpath "$2")
cd "$workdir"
export LIBGL_ALWAYS_SOFTWARE=${LIBGL_ALWAYS_SOFTWARE:-1}
if [ -n "${DISPLAY:-}" ]; then
  exec "$binary" "${@:3}"
fi

# Nobody hears a headless run: OpenAL Soft's null output plays the sound without a device, so
# there is no "Unable to open audio device" and no ALSA noise.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

# The virtual display runs in a session of its own, so the terminal's Ctrl-C reaches only the
# client (in this script's process group); it tells its display number once it is ready.
ready=$(mktemp)
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 1 300); do
  [ -s "$ready" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "The virtual X server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$ready" ]; then
  echo "The virtual X server did not start in time" >&2
  exit 1
fi
export DISPLAY=":$(head -n 1 "$ready")"
echo "Headless run on virtual display $DISPLAY: nothing is shown. Press Ctrl-C to close the client." >&2

# Ctrl-C reaches the client straight from the terminal; this script only notes it and waits
# for the client to close before the display goes.
trap ':' INT
status=0
"$binary" "${@:3}" || status=$?
exit "$status"
