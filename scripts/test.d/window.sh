# Sourced by scripts/test.sh: opens the real main window on a virtual display
# with a window manager (the native title bar exists only under one), and
# checks its title, size and place. Uses the debug build of the main run.
window_test="build/debug/tests/test_app"
if [ ! -x "$window_test" ]; then
    echo "window test: $window_test is missing" >&2
    exit 1
fi

window_display=":$(( 500 + RANDOM % 400 ))"
Xvfb "$window_display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
window_xvfb_pid=$!
for _ in $(seq 50); do DISPLAY="$window_display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
DISPLAY="$window_display" openbox >/dev/null 2>&1 &
window_wm_pid=$!
sleep 1

window_status=0
DISPLAY="$window_display" "$window_test" --gtest_filter='MainWindow.*' >build/window-test.log 2>&1 || window_status=$?
cat build/window-test.log
kill "$window_wm_pid" "$window_xvfb_pid" 2>/dev/null || true
wait "$window_wm_pid" "$window_xvfb_pid" 2>/dev/null || true

# The test skips itself when it finds no display: here that is a failure.
if [ "$window_status" -ne 0 ] || grep -q "SKIPPED" build/window-test.log \
    || grep -q -e "JUCE Assertion failure" -e "Leaked objects detected" build/window-test.log; then
    echo "window test failed" >&2
    exit 1
fi
