# The Windows program's packages, built by the target varnok_windows_packages:
# a zip of the programs with the licence texts of the carried typefaces, and
# with Debian's makensis an installer that adds a Start-menu entry and an
# uninstaller.
set(VARNOK_PACKAGE_BASE "VarnokFirmwareUpdater-${PROJECT_VERSION}-win64")
set(package_dir "${CMAKE_BINARY_DIR}/package")
set(zip "${CMAKE_BINARY_DIR}/${VARNOK_PACKAGE_BASE}.zip")
set(licences
    "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-Lato-OFL-1.1.txt"
    "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-Roboto-Apache-2.0.txt")

# Every program of the tree that is built for Windows goes in.
set(packaged_programs VarnokFirmwareUpdater)
if(TARGET varnok-update)
    list(APPEND packaged_programs varnok-update)
endif()
set(program_files)
foreach(program IN LISTS packaged_programs)
    list(APPEND program_files "$<TARGET_FILE:${program}>")
endforeach()

add_custom_command(OUTPUT "${zip}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${package_dir}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${package_dir}/${VARNOK_PACKAGE_BASE}/licences"
    COMMAND "${CMAKE_COMMAND}" -E copy ${program_files} "${package_dir}/${VARNOK_PACKAGE_BASE}/"
    COMMAND "${CMAKE_COMMAND}" -E copy ${licences} "${package_dir}/${VARNOK_PACKAGE_BASE}/licences/"
    COMMAND "${CMAKE_COMMAND}" -E chdir "${package_dir}"
            "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${VARNOK_PACKAGE_BASE}"
    DEPENDS ${packaged_programs} ${licences}
    COMMENT "Packing ${VARNOK_PACKAGE_BASE}.zip"
    VERBATIM)
set(package_outputs "${zip}")

find_program(VARNOK_MAKENSIS makensis)
if(VARNOK_MAKENSIS)
    set(setup "${CMAKE_BINARY_DIR}/${VARNOK_PACKAGE_BASE}-setup.exe")
    set(nsi "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi")
    add_custom_command(OUTPUT "${setup}"
        COMMAND "${VARNOK_MAKENSIS}" -V2 -NOCD
            "-DVERSION=${PROJECT_VERSION}"
            "-DSOURCE_DIR=${package_dir}/${VARNOK_PACKAGE_BASE}"
            "-DICON=${VARNOK_WINDOWS_ICON}"
            "-DOUTFILE=${setup}"
            "${nsi}"
        DEPENDS "${zip}" "${nsi}" "${VARNOK_WINDOWS_ICON}"
        COMMENT "Making the installer ${VARNOK_PACKAGE_BASE}-setup.exe"
        VERBATIM)
    list(APPEND package_outputs "${setup}")
endif()

add_custom_target(varnok_windows_packages DEPENDS ${package_outputs})
