#!/usr/bin/env bash
# Installs what is missing, builds and starts the updater with --demo: without
# a real device of the maker attached it offers virtual devices. Without a
# usable display it says so and runs under Xvfb, saving a screenshot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOK_BUILD_TESTS=OFF \
    -DVARNOK_BUILD_BENCH=OFF
app="$root/build/release/varnok-firmware-updater"

if [ -n "${DISPLAY:-}" ] && timeout 5 xdpyinfo >/dev/null 2>&1; then
    exec "$app" --demo "$@"
fi

echo "No usable display: running under Xvfb instead (a virtual screen nobody sees)."
display=":$(( 90 + RANDOM % 400 ))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
app_pid="" wm_pid=""
# Ends only what this script started, whichever of them got started.
trap 'for pid in $app_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
wm_pid=$!
"$app" --demo "$@" &
app_pid=$!
sleep "${VARNOK_SCREENSHOT_DELAY:-3}"
shot="$root/build/screenshots/run-$(date +%Y%m%d-%H%M%S).png"
mkdir -p "$(dirname "$shot")"
import -window root "$shot"
echo "Screenshot saved: $shot"
if [ -n "${VARNOK_RUN_SECONDS:-}" ]; then
    sleep "$VARNOK_RUN_SECONDS"
else
    echo "The program keeps running on $display; press Ctrl-C to end it."
    wait "$app_pid" || true
fi
