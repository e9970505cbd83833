#!/usr/bin/env bash
# contents_test.sh DEB: what the package holds, checked without installing
# it: every file where it belongs, dependencies computed from the program's
# libraries, the desktop entry and the AppStream metadata through their
# validators, and the whole package through lintian, which may report no
# error and no warning that is not overridden with its reason.
set -euo pipefail
deb=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

app_id=com.varnok.FirmwareUpdater
for path in \
    usr/bin/varnok-firmware-updater \
    usr/bin/varnok-update \
    usr/lib/udev/rules.d/70-varnok-firmware-updater.rules \
    usr/share/applications/$app_id.desktop \
    usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    usr/share/metainfo/$app_id.metainfo.xml \
    usr/share/man/man1/varnok-firmware-updater.1.gz \
    usr/share/man/man1/varnok-update.1.gz \
    usr/share/doc/varnok-firmware-updater/copyright \
    usr/share/doc/varnok-firmware-updater/changelog.gz \
    usr/share/doc/varnok-firmware-updater/LICENSE-Lato-OFL-1.1.txt \
    usr/share/doc/varnok-firmware-updater/LICENSE-Roboto-Apache-2.0.txt \
    usr/share/doc/varnok-firmware-updater/varnok-update.schema.json
do
    [ -f "$tree/$path" ] || fail "/$path is missing"
done
# Whatever else it holds stays under /usr, where dpkg owns it.
while read -r path; do
    case "$path" in
        ./usr/*|./) ;;
        *) fail "$path lies outside /usr" ;;
    esac
done < <(dpkg-deb -c "$deb" | awk '{print $6}')

# The program's own libraries reach Depends through dpkg-shlibdeps, with the
# versions it was built against; the X libraries JUCE opens at run time are
# named by hand.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in 'libc6 (>= ' 'libstdc++6 (>= ' 'libfreetype6 (>= ' 'libudev1 (>= ' libx11-6 libxext6; do
    case "$depends" in
        *"$library"*) ;;
        *) fail "Depends lacks $library" ;;
    esac
done

desktop-file-validate "$tree/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$tree/usr/share/metainfo/$app_id.metainfo.xml" \
    || fail "appstreamcli validate"
# The metadata finds its desktop entry, and the entry its icon in the theme.
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree"
icon=$(sed -n 's/^Icon=//p' "$tree/usr/share/applications/$app_id.desktop")
[ -f "$tree/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] \
    || fail "the desktop entry's icon $icon is not in the package's hicolor theme"

# Errors and warnings fail; informational tags are shown for whoever reads.
lintian --fail-on error,warning --info --display-experimental --show-overrides "$deb" \
    || fail "lintian"

[ "$failed" -eq 0 ] || exit 1
echo "package contents: all checks passed"
