#!/usr/bin/env bash
# Installs what is missing, builds, and runs the command-line updater with the
# arguments given, e.g. `bash scripts/varnok-update.sh --demo list`. Needs no
# display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh >&2
# Only this program: it needs none of the window's code.
VARNOK_BUILD_TARGETS=varnok-update bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF >&2
exec "$root/build/release/varnok-update" "$@"
