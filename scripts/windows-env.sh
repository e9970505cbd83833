# Sourced by the Windows scripts: the pieces every cross build of this tree
# shares. Expects $root.
# shellcheck shell=bash
win_deps="$root/build/windows-deps"
# The generators come from a native build: the caller's, when it has one
# (the test command's debug build), else one made here for them alone.
win_host="${win_host:-$root/build/windows-host}"
win_toolchain="$root/cmake/mingw-w64-x86_64.cmake"
win_juce_dir=$(dirname "$(ls /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake | head -n 1)")
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1

# The build-time generators, built for this machine (a cross build cannot run
# its own), and the libraries Debian has no Windows build of.
windows_prerequisites() {
    bash "$root/scripts/install-deps.sh"
    bash "$root/scripts/install-windows-deps.sh"
    bash "$root/scripts/build-windows-deps.sh" "$win_deps"
    if [ ! -f "$win_host/build.ninja" ]; then
        cmake -S "$root" -B "$win_host" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
            -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF >/dev/null
    fi
    cmake --build "$win_host" --target varnok_embed_tool varnok_fwimage fwutool varnok_winicon
}

# windows_configure DIR [cmake options...]: configures a cross build once.
windows_configure() {
    local dir=$1; shift
    [ -f "$dir/build.ninja" ] && return 0
    cmake -S "$root" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$win_toolchain" \
        -DVARNOK_WINDOWS_PREFIX="$win_deps" \
        -DVARNOK_HOST_TOOLS="$win_host/host-tools.cmake" \
        -DJUCE_DIR="$win_juce_dir" \
        -DVARNOK_BUILD_BENCH=OFF "$@"
}
