#!/usr/bin/env bash
# build.sh BUILD_DIR [cmake options...]: configures (once) and builds
# everything, or only the targets named in VARNOK_BUILD_TARGETS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# Shared cache across build folders and work trees: the JUCE modules compile once.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
fi
# shellcheck disable=SC2086
cmake --build "$dir" ${VARNOK_BUILD_TARGETS:+--target $VARNOK_BUILD_TARGETS}
