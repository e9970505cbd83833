# A test that needs a display says so with GTEST_SKIP; report it as skipped.
list(APPEND VARNOK_TEST_PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# The program itself answers --version with no display to connect to: were
# the switch not answered before JUCE starts, the program would try to open
# its window and fail or hang until the time-out. The Windows program is a
# windowed one with no console to answer on; its version is in its version
# resource.
if(NOT WIN32)
    add_test(NAME app.versionWithoutDisplay
        COMMAND env -u DISPLAY -u WAYLAND_DISPLAY sh -c
            "out=$(\"$0\" --version) && echo \"$out\" && test \"$out\" = \"$1\""
            "$<TARGET_FILE:VarnokFirmwareUpdater>" "Varnok Firmware Updater ${PROJECT_VERSION}")
    set_tests_properties(app.versionWithoutDisplay PROPERTIES TIMEOUT 30 LABELS app)
endif()
