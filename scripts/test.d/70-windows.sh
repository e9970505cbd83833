# Sourced by scripts/test.sh. The Windows program: cross-builds the program
# and every test program with MinGW-w64 (debug configuration, lightly
# optimised) and runs the tests under Wine on a virtual
# display with a window manager. Tests of the Linux backend are not built
# for Windows. Then packs the programs as scripts/build-windows.sh does and
# proves the signing with a throwaway certificate, tries the installer's
# life cycle (an upgrade from an older version's installer made here, the
# program started from where it was installed, the silent uninstall), and
# last runs the Windows backend's own tests, among them whole updates by
# varnok-update.exe, each in a private emulated USB HID bus that Wine's HID
# bus reads (they need the Linux build's varnok-wine-hidbus). Times of each
# step are printed.
# The generators and varnok-wine-hidbus come from the main debug build: no
# second native build, and no second compile of JUCE for it.
win_host="$root/build/debug"
# shellcheck source=scripts/windows-env.sh
source scripts/windows-env.sh
win_stage_start=$SECONDS
win_step() { printf 'windows: %s (%d s into the stage)\n' "$*" $(( SECONDS - win_stage_start )); }

win_step "prerequisites"
windows_prerequisites
cmake --build build/debug --target varnok_wine_hidbus
wine_hidbus="$root/build/debug/tests/varnok-wine-hidbus"

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
# What this stage exports is put back at its end, for the stages after it.
win_saved_env=$(export -p | grep -E '^declare -x (DISPLAY|WINE[A-Z]*|TZ|VARNOK_WINESERVER)=' || true)
export "${wine_env[@]}" TZ=UTC
export VARNOK_WINESERVER="$wineserver_bin"
win_xvfb_pid="" win_wm_pid=""
win_cleanup() {
    for prefix in "$root/build/wine/tests" "$root/build/wine/hid"; do
        [ -d "$prefix" ] && WINEPREFIX="$prefix" "$wineserver_bin" -k 2>/dev/null || true
    done
    for pid in $win_wm_pid $win_xvfb_pid; do kill "$pid" 2>/dev/null || true; done
}
trap win_cleanup EXIT

# A display and a window manager: JUCE's message loop needs one under Wine,
# and the window tests want the native frame.
# The X server picks a display number nobody else uses.
win_display_file="$TMPDIR/windows-display-number"
rm -f "$win_display_file"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$win_display_file" >/dev/null 2>&1 &
win_xvfb_pid=$!
for _ in $(seq 200); do [ -s "$win_display_file" ] && break; sleep 0.1; done
if [ ! -s "$win_display_file" ]; then
    echo "windows: Xvfb did not come up" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$win_display_file")"
openbox >/dev/null 2>&1 &
win_wm_pid=$!

# wine_prefix DIR: the prefix of the steps that follow, made once. Without
# SDL, Wine 8.0 starts its udev HID bus only when told not to wait for SDL.
wine_prefix() {
    export WINEPREFIX="$1"
    [ -f "$WINEPREFIX/system.reg" ] && return 0
    wine_prefix_init "$WINEPREFIX"
    "$wine_bin" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v "Enable SDL" /t REG_DWORD /d 0 /f \
        </dev/null >/dev/null 2>&1
    "$wineserver_bin" -w
}

win_step "Wine prefix for the tests"
wine_prefix "$root/build/wine/tests"
"$wineserver_bin" -k 2>/dev/null || true
"$wineserver_bin" -w
# A server that stays for the whole run, and Wine's services started with
# standard input and output closed: ctest would wait on the pipes they inherit.
"$wineserver_bin" -p
"$wine_bin" wineboot </dev/null >/dev/null 2>&1

win_step "cross build of the program and the tests"
# Debug as to assertions, but -O1 -g0, and linked by lld: binutils' ld took
# five to seven minutes of processor time for each larger test program even
# so (ten and more at -O0 -g), lld about a second. In unity batches, as the
# sanitizer builds.
windows_configure build/windows-tests -DCMAKE_BUILD_TYPE=Debug -DVARNOK_BUILD_TESTS=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g0" -DCMAKE_C_FLAGS_DEBUG="-O1 -g0" -DVARNOK_WINDOWS_LLD=ON \
    -DCMAKE_UNITY_BUILD=ON \
    -DVARNOK_WINE_HIDBUS="$wine_hidbus" \
    -DVARNOK_WINDOWS_OLDER_VERSION=1.0.0.0 -DVARNOK_WINDOWS_INSTALLER_COMPRESSOR=zlib
cmake --build build/windows-tests

win_step "tests under Wine"
# Wine ends its desktop process a second after the last program on it has
# gone, and starts it again from the next one, whose output it then holds:
# ctest would count that test as running until the desktop ends, under a
# steady run of other tests until the time limit. One program holds the
# desktop for the whole run, with output of its own.
win_desktop_out="$TMPDIR/windows-desktop.out"
"$wine_bin" build/windows-tests/tests/varnok-wine-desktop.exe </dev/null >"$win_desktop_out" 2>/dev/null &
for _ in $(seq 600); do grep -q ready "$win_desktop_out" 2>/dev/null && break; sleep 0.1; done
if ! grep -q ready "$win_desktop_out" 2>/dev/null; then
    echo "windows: Wine's desktop did not open" >&2
    exit 1
fi
ctest --test-dir build/windows-tests -j "$jobs" -LE 'platform/windows/(hid|installer)' 2>&1 | tee build/windows-ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1

win_step "packages, unsigned and signed with a throwaway certificate"
bash tests/platform/windows/signing_test.sh build/windows-tests

win_step "the installer of an older version"
cmake --build build/windows-tests --target varnok_windows_older_installer

win_step "the installer's life cycle"
ctest --test-dir build/windows-tests -L 'platform/windows/installer' 2>&1 | tee build/windows-installer-ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
if grep -q "Skipped" build/windows-installer-ctest.log; then
    echo "windows: the installer's tests skipped themselves" >&2
    exit 1
fi
"$wineserver_bin" -k 2>/dev/null || true

win_step "the Windows backend against emulated devices through Wine's HID bus"
wine_prefix "$root/build/wine/hid"
ctest --test-dir build/windows-tests -L 'platform/windows/hid' 2>&1 | tee build/windows-hid-ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
# Skipped there means the bus never came: a failure of this stage.
if grep -q "Skipped" build/windows-hid-ctest.log; then
    echo "windows: the HID tests skipped themselves: no emulated bus" >&2
    exit 1
fi
win_step "done"
trap - EXIT
win_cleanup
unset DISPLAY WINEPREFIX WINEDEBUG WINEDLLOVERRIDES TZ VARNOK_WINESERVER
eval "$win_saved_env"
