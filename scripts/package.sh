#!/usr/bin/env bash
# Builds a Release of the updater and its Debian package:
#   build/package/varnok-firmware-updater_<version>_amd64.deb
# Install it with:  sudo apt-get install ./build/package/varnok-firmware-updater_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

dir=build/package
# Debian's compiler and linker flags (hardening, bind-now), read when the
# folder is configured. Without the file-prefix map, which would hold this
# checkout's path: then every checkout shares the cached JUCE compile.
if [ ! -f "$dir/build.ninja" ]; then
    export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=-fixfilepath"
    CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
    CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
    export CFLAGS CXXFLAGS LDFLAGS
fi
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DVARNOK_BUILD_TESTS=OFF \
    -DVARNOK_BUILD_BENCH=OFF

# A package of an earlier version must not be taken for this one.
rm -f "$dir"/varnok-firmware-updater_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/varnok-firmware-updater_*.deb)
echo "Package: $root/$deb"
