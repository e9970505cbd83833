#!/usr/bin/env bash
# install_test.sh DEB: installs the package on this machine as a user would
# (apt-get install ./file.deb), checks that its files are in place and that
# the program answers --version without a display, removes it with apt-get
# remove and checks that none of its files is left. The package is removed
# again whatever fails on the way: other work on this machine must not find
# it installed.
set -euo pipefail
deb=$(realpath "$1")
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt_get() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"
}
status() {
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || echo not-installed
}
installed() { [ "$(status)" = installed ]; }

# Checkouts tested at the same time on one machine take turns.
exec 9>/run/lock/varnok-package-install-test.lock
flock -w 1800 9

if installed; then
    echo "FAIL: $package is installed already; this test would replace and then remove it." >&2
    echo "      Remove it first: apt-get remove $package" >&2
    exit 1
fi
trap 'if [ "$(status)" != not-installed ]; then
          echo "purging $package after a failed check"; apt_get purge "$package" >/dev/null || true
      fi' EXIT

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

apt_get install "$deb"
installed || { echo "FAIL: apt-get did not install $package" >&2; exit 1; }

app_id=com.varnok.FirmwareUpdater
for path in \
    /usr/bin/varnok-firmware-updater \
    /usr/bin/varnok-update \
    /usr/lib/udev/rules.d/70-varnok-firmware-updater.rules \
    /usr/share/applications/$app_id.desktop \
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/man/man1/varnok-firmware-updater.1.gz \
    /usr/share/man/man1/varnok-update.1.gz \
    /usr/share/doc/$package/copyright
do
    dpkg -S "$path" >/dev/null 2>&1 || fail "$path does not belong to $package"
    [ -f "$path" ] || fail "$path is missing"
done

# Both programs answer --version with no display to connect to.
for pair in "varnok-firmware-updater:Varnok Firmware Updater" "varnok-update:varnok-update"; do
    name=${pair%%:*} expected="${pair#*:} $version"
    [ "$(command -v "$name")" = "/usr/bin/$name" ] || fail "$name is not the installed command"
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 30 "$name" --version) \
        || fail "$name --version ended with $?"
    echo "$name --version: $answer"
    [ "$answer" = "$expected" ] || fail "$name --version should say: $expected"
done

mapfile -t owned < <(dpkg-query -L "$package")
apt_get remove "$package"
# Not even dpkg's records of it (a postrm or conffiles would keep them).
[ "$(status)" = not-installed ] || fail "after apt-get remove, $package is $(status), not gone"
left=0
for path in "${owned[@]}"; do
    # Directories are shared with other packages; the package's own files must go.
    if [ -e "$path" ] && [ ! -d "$path" ]; then
        fail "$path is left after removal"
        left=$((left + 1))
    fi
done
[ -e "/usr/share/doc/$package" ] && fail "/usr/share/doc/$package is left after removal"
echo "installed ${#owned[@]} paths, $left left after removal"

[ "$failed" -eq 0 ] || exit 1
echo "install test: all checks passed"
