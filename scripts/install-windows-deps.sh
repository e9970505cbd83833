#!/usr/bin/env bash
# Installs the Debian packages that the Windows cross build, its signing and
# its tests under Wine need, on top of scripts/install-deps.sh. Quiet and
# quick when everything is already there.
#
# SoftHSM, OpenSC's pkcs11-tool and OpenSSL's PKCS#11 engine let the tests
# sign with a key on a token; python3 serves their time-stamp authority.
set -euo pipefail

packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine64 nsis dpkg-dev lld llvm
    osslsigncode openssl python3 softhsm2 opensc libengine-pkcs11-openssl
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
