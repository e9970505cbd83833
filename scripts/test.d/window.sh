# Sourced by scripts/test.sh: opens the real main window on a virtual display
# with a window manager (the native title bar exists only under one), and
# checks its title, size and place. Uses the debug build of the main run.
# It runs twice: with the window manager settled, and with it still starting
# up as the window opens, when the frame comes late and the window must put
# itself back in the centre.
window_test="build/debug/tests/test_app"
if [ ! -x "$window_test" ]; then
    echo "window test: $window_test is missing" >&2
    exit 1
fi

window_run() {  # window_run SECONDS_BETWEEN_WINDOW_MANAGER_AND_WINDOW
    local display=":$(( 500 + RANDOM % 400 ))" status=0
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
    local xvfb_pid=$!
    for _ in $(seq 50); do DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    DISPLAY="$display" openbox >/dev/null 2>&1 &
    local wm_pid=$!
    sleep "$1"
    DISPLAY="$display" "$window_test" --gtest_filter='MainWindow.*' >build/window-test.log 2>&1 || status=$?
    cat build/window-test.log
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
    wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true
    # The test skips itself when it finds no display: here that is a failure.
    if [ "$status" -ne 0 ] || grep -q "SKIPPED" build/window-test.log \
        || grep -q -e "JUCE Assertion failure" -e "Leaked objects detected" build/window-test.log; then
        return 1
    fi
}

for window_wm_lead in 1 0.08; do
    echo "window manager started ${window_wm_lead} s before the window:"
    if ! window_run "$window_wm_lead"; then
        echo "window test failed" >&2
        exit 1
    fi
done
