# The real backend is tested against devices emulated in sysfs, udev and /dev;
# the test program re-executes itself with the emulation preloaded.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARNOK_UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE PkgConfig::VARNOK_UMOCKDEV)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/tmp")
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE VARNOK_TEST_TMPDIR="${CMAKE_BINARY_DIR}/tmp")
