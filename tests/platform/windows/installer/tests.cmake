# The installer's life on a machine, under Wine: installed over an older
# version, what it registers and puts in place, the program started from
# there, and the silent uninstall. Needs the packages made and signed first
# (scripts/test.d/70-windows.sh: windows_package), the older installer
# (configured with VARNOK_WINDOWS_OLDER_VERSION). Installs into the prefix it
# runs in.
target_sources(${VARNOK_TEST_TARGET} PRIVATE "${PROJECT_SOURCE_DIR}/tests/platform/windows/WindowsTestSupport.cpp")
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE version ole32 uuid shell32)
set(installer_older "")
if(VARNOK_WINDOWS_OLDER_VERSION)
    set(installer_older
        "${CMAKE_BINARY_DIR}/older/VarnokFirmwareUpdater-${VARNOK_WINDOWS_OLDER_VERSION}-win64-setup.exe")
endif()
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE
    VARNOK_INSTALLER="${CMAKE_BINARY_DIR}/${VARNOK_PACKAGE_BASE}-setup.exe"
    VARNOK_PACKAGED_PROGRAMS="${CMAKE_BINARY_DIR}/package/${VARNOK_PACKAGE_BASE}"
    VARNOK_OLDER_INSTALLER="${installer_older}"
    VARNOK_OLDER_VERSION="${VARNOK_WINDOWS_OLDER_VERSION}"
    VARNOK_PROJECT_VERSION="${PROJECT_VERSION}")
# One installation at a time, in one prefix; two installs, a start and an
# uninstall of a 32-bit program take longer than a test's usual limit.
list(APPEND VARNOK_TEST_PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
