#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64 and packs it: leaves
# build/windows/VarnokFirmwareUpdater.exe and varnok-update.exe, the zip
# build/windows/VarnokFirmwareUpdater-<version>-win64.zip (the programs and
# the licence texts of their typefaces) and, with Debian's nsis, the installer
# build/windows/VarnokFirmwareUpdater-<version>-win64-setup.exe.
# Installs what is missing (apt-get) first.
#
# Signs the programs (before they are packed) and the installer (after it is
# made) with Authenticode when given a certificate:
#   VARNOK_SIGN_PKCS12=release.pfx VARNOK_SIGN_PASSWORD_FILE=pass.txt \
#       bash scripts/build-windows.sh
# or a key on a hardware token: VARNOK_SIGN_PKCS11_URI=pkcs11:... with
# VARNOK_SIGN_PKCS11_MODULE=/path/to/the/token's/module.so (and
# VARNOK_SIGN_PKCS11_CERT when the certificate is not at the key's URI);
# VARNOK_SIGN_TIMESTAMP_URL adds an RFC 3161 time stamp. Without a
# certificate it says that the files are unsigned and goes on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
# A half-given certificate stops the build before it starts.
windows_sign_mode >/dev/null
windows_prerequisites
windows_configure build/windows -DCMAKE_BUILD_TYPE=Release -DVARNOK_BUILD_TESTS=OFF
windows_package build/windows
ls -l build/windows/*.exe build/windows/*.zip
