# The varnok-update program itself, run as a process against a product
# emulated in sysfs, udev and /dev, through the real Linux backend. The test
# program re-executes itself with the emulation preloaded, and the program it
# starts inherits it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARNOK_UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
target_sources(${VARNOK_TEST_TARGET} PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform/linux/EmulatedHid.cpp")
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE PkgConfig::VARNOK_UMOCKDEV)
add_dependencies(${VARNOK_TEST_TARGET} varnok-update)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/tmp")
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE
    VARNOK_TEST_TMPDIR="${CMAKE_BINARY_DIR}/tmp"
    VARNOK_UPDATE_PROGRAM="$<TARGET_FILE:varnok-update>")
