# The Windows backend against USB HID devices emulated on the Linux machine
# that runs Wine: each test process runs inside varnok-wine-hidbus (a program
# of the Linux build), which gives it a private emulated bus and a Wine server
# started inside it. The stage script (scripts/test.d/70-windows.sh) passes
# the program as VARNOK_WINE_HIDBUS and a Wine prefix of these tests' own.
target_sources(${VARNOK_TEST_TARGET} PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform/windows/WindowsTestSupport.cpp")
set(VARNOK_WINE_HIDBUS "" CACHE FILEPATH "varnok-wine-hidbus of a Linux build of the tests")
if(VARNOK_WINE_HIDBUS AND CMAKE_CROSSCOMPILING_EMULATOR)
    set_target_properties(${VARNOK_TEST_TARGET} PROPERTIES
        CROSSCOMPILING_EMULATOR "${VARNOK_WINE_HIDBUS};${CMAKE_CROSSCOMPILING_EMULATOR}")
endif()
# One emulated bus and one Wine server at a time.
list(APPEND VARNOK_TEST_PROPERTIES RUN_SERIAL TRUE)
# The whole update runs varnok-update.exe itself, as a user does.
add_dependencies(${VARNOK_TEST_TARGET} varnok-update)
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE VARNOK_UPDATE_PROGRAM="$<TARGET_FILE:varnok-update>")
