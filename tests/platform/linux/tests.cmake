# The real backend is tested against devices emulated in sysfs, udev and /dev;
# the test program re-executes itself with the emulation preloaded.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VARNOK_UMOCKDEV REQUIRED IMPORTED_TARGET umockdev-1.0)
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE PkgConfig::VARNOK_UMOCKDEV)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/tmp")
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE VARNOK_TEST_TMPDIR="${CMAKE_BINARY_DIR}/tmp")

# The emulated bus under Wine: the Windows backend's tests run inside it
# (scripts/test.d/70-windows.sh), reaching these devices through Wine's HID bus.
add_executable(varnok_wine_hidbus "${CMAKE_CURRENT_LIST_DIR}/winehidbus/WineHidBus.cpp"
                                  "${CMAKE_CURRENT_LIST_DIR}/EmulatedHid.cpp")
set_target_properties(varnok_wine_hidbus PROPERTIES OUTPUT_NAME varnok-wine-hidbus)
target_link_libraries(varnok_wine_hidbus PRIVATE PkgConfig::VARNOK_UMOCKDEV)
target_compile_definitions(varnok_wine_hidbus PRIVATE VARNOK_TEST_TMPDIR="${CMAKE_BINARY_DIR}/tmp")
