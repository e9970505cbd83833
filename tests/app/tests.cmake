# A test that needs a display says so with GTEST_SKIP; report it as skipped.
list(APPEND VARNOK_TEST_PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The program itself answers --version with no display to connect to: were
# the switch not answered before JUCE starts, the program would try to open
# its window and fail or hang until the time-out.
# A cross-built program runs under its emulator (Wine), and the line it
# prints may end in a carriage return there.
add_test(NAME app.versionWithoutDisplay
    COMMAND env -u DISPLAY -u WAYLAND_DISPLAY sh -c
        "out=$($2 \"$0\" --version | tr -d '\\r') && echo \"$out\" && test \"$out\" = \"$1\""
        "$<TARGET_FILE:VarnokFirmwareUpdater>" "Varnok Firmware Updater ${PROJECT_VERSION}"
        "${CMAKE_CROSSCOMPILING_EMULATOR}")
set_tests_properties(app.versionWithoutDisplay PROPERTIES TIMEOUT 30 LABELS app)
