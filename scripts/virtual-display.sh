# Sourced by the measurement scripts: makes a scratch folder ($scratch) and starts a virtual X
# server of its own (DISPLAY exported), both removed when the script exits.
scratch=$(mktemp -d)
ready="$scratch/display"
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 1 300); do [ -s "$ready" ] && break; sleep 0.1; done
[ -s "$ready" ] || { echo "The virtual X server did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$ready")"
