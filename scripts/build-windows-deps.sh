#!/usr/bin/env bash
# build-windows-deps.sh PREFIX: builds libpng and libjpeg as static MinGW-w64
# libraries from their Debian source packages into PREFIX. Debian's JUCE
# links both from the system, and Debian carries no Windows build of either.
# Does nothing once PREFIX holds both (delete PREFIX to build them again).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
stamp="$prefix/.varnok-deps-1"
[ -f "$stamp" ] && exit 0

work="$prefix/../windows-deps-src"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial"
cd "$work"

# A private source list made from the deb entries apt already uses, so that
# the sources come from the same registry and nothing of the machine's own
# apt state is changed.
: > apt/sources.list
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^deb \(\[[^]]*\] \)\?\(http[^ ]*debian[^ ]*\) \(.*\)$/deb-src \1\2 \3/p' "$f" >> apt/sources.list
done
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    grep -q 'debian' "$f" || continue
    sed 's/^Types: deb$/Types: deb-src/' "$f" >> apt/sources.list.sources.tmp
    echo >> apt/sources.list.sources.tmp
done
mkdir -p apt/sources.list.d
[ -f apt/sources.list.sources.tmp ] && mv apt/sources.list.sources.tmp apt/sources.list.d/debian-src.sources
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
          -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache::Archives=$work/apt/archives"
          -o "Debug::NoLocking=1" -qq)
apt-get "${apt_opts[@]}" update
for package in libpng1.6 libjpeg-turbo; do
    # The newest security update of a package may be listed before its
    # files reach the mirror; its original tarball is all the build needs.
    apt-get "${apt_opts[@]}" source --download-only "$package" 2>/dev/null || true
    if ! ls "$package"_*.orig.tar.* >/dev/null 2>&1; then
        echo "build-windows-deps: no source of $package could be fetched" >&2
        exit 1
    fi
done

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)
unpack() {  # unpack NAME: the Debian-patched tree when dpkg-source can, else the original tarball
    local dsc
    dsc=$(ls "$1"_*.dsc 2>/dev/null | head -n 1 || true)
    if [ -n "$dsc" ] && dpkg-source --no-check -x "$dsc" "src-$1" >/dev/null 2>&1; then
        echo "src-$1"
        return
    fi
    rm -rf "src-$1"
    mkdir -p "src-$1"
    tar -xf "$(ls "$1"_*.orig.tar.* | head -n 1)" -C "src-$1" --strip-components=1
    echo "src-$1"
}

png_src=$(unpack libpng1.6)
cmake -S "$png_src" -B build-png -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DVARNOK_WINDOWS_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
cmake --build build-png -j "$jobs" >/dev/null
cmake --install build-png >/dev/null

jpeg_src=$(unpack libjpeg-turbo)
cmake -S "$jpeg_src" -B build-jpeg -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DVARNOK_WINDOWS_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR= >/dev/null
cmake --build build-jpeg -j "$jobs" >/dev/null
cmake --install build-jpeg >/dev/null
# JUCE builds its jpeg wrapper with JPEG_INTERNALS, which wants jpegint.h,
# and names the type boolean that jconfig.h declares only for some compilers.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# The guard against rpcndr.h goes: JUCE reads jpeglib inside a namespace of
# its own, where the guard would leave boolean undeclared.
sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h"

cd "$prefix"
rm -rf "$work"
touch "$stamp"
