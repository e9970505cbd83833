# The transport against emulated USB HID nodes (sysfs, udev, /dev): the test
# program re-executes itself with the emulation preloaded. The emulation
# helpers are the platform tests' own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARNOK_UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
target_sources(${VARNOK_TEST_TARGET} PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform/linux/EmulatedHid.cpp")
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE PkgConfig::VARNOK_UMOCKDEV)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/tmp")
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE VARNOK_TEST_TMPDIR="${CMAKE_BINARY_DIR}/tmp")
list(APPEND VARNOK_TEST_PROPERTIES ENVIRONMENT "TZ=UTC")
