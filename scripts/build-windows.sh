#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 and packs it: leaves
# build/windows/VarnokFirmwareUpdater.exe, the zip
# build/windows/VarnokFirmwareUpdater-<version>-win64.zip (the program and the
# licence texts of its typefaces) and, with Debian's nsis, the installer
# build/windows/VarnokFirmwareUpdater-<version>-win64-setup.exe.
# Installs what is missing (apt-get) first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
windows_prerequisites
windows_configure build/windows -DCMAKE_BUILD_TYPE=Release -DVARNOK_BUILD_TESTS=OFF
cmake --build build/windows --target VarnokFirmwareUpdater varnok_windows_packages
ls -l build/windows/*.exe build/windows/*.zip
