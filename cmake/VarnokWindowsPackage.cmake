# The Windows program's packages, built by the target varnok_windows_packages:
# a zip of the programs with the licence texts of the carried typefaces, and
# with Debian's makensis an installer that adds a Start-menu entry and an
# uninstaller. Both take the programs as they are in the build folder then:
# scripts/build-windows.sh signs the programs before, and the installer after.
#
# With VARNOK_WINDOWS_OLDER_VERSION set (at configure time), the target
# varnok_windows_older_installer also makes the installer of that earlier
# version, from the same programs linked again with that version in their
# version resources: the upgrade that the Windows stage tries starts from it.
set(VARNOK_PACKAGE_BASE "VarnokFirmwareUpdater-${PROJECT_VERSION}-win64")
set(package_dir "${CMAKE_BINARY_DIR}/package")
set(zip "${CMAKE_BINARY_DIR}/${VARNOK_PACKAGE_BASE}.zip")
set(licences
    "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-Lato-OFL-1.1.txt"
    "${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-Roboto-Apache-2.0.txt")
find_program(VARNOK_MAKENSIS makensis)
set(VARNOK_WINDOWS_OLDER_VERSION "" CACHE STRING
    "Also make the installer of this earlier version (X.Y.Z.W), to try an upgrade from")
# The smallest download for a release; the test build takes zlib, which packs
# its larger programs in a seventh of the time.
set(VARNOK_WINDOWS_INSTALLER_COMPRESSOR "/SOLID lzma" CACHE STRING "makensis SetCompressor of the installer")

# varnok_windows_installer(<setup.exe> <version> <folder of the programs> <depends...>)
function(varnok_windows_installer setup version source_dir)
    set(nsi "${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsi")
    get_filename_component(name "${setup}" NAME)
    add_custom_command(OUTPUT "${setup}"
        COMMAND "${VARNOK_MAKENSIS}" -V2 -NOCD
            "-DVERSION=${version}"
            "-DCOMPRESSOR=${VARNOK_WINDOWS_INSTALLER_COMPRESSOR}"
            "-DSOURCE_DIR=${source_dir}"
            "-DICON=${VARNOK_WINDOWS_ICON}"
            "-DOUTFILE=${setup}"
            "${nsi}"
        DEPENDS ${ARGN} "${nsi}" "${VARNOK_WINDOWS_ICON}"
        COMMENT "Making the installer ${name}"
        VERBATIM)
endfunction()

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

set(setup "")
if(VARNOK_MAKENSIS)
    set(setup "${CMAKE_BINARY_DIR}/${VARNOK_PACKAGE_BASE}-setup.exe")
    varnok_windows_installer("${setup}" "${PROJECT_VERSION}" "${package_dir}/${VARNOK_PACKAGE_BASE}" "${zip}")
    list(APPEND package_outputs "${setup}")
endif()
add_custom_target(varnok_windows_packages DEPENDS ${package_outputs})

# What the packaging makes, for the scripts that sign and check it: one
# "kind path" line each.
set(listing "")
foreach(file IN LISTS program_files)
    string(APPEND listing "program ${file}\n")
endforeach()
string(APPEND listing "zip ${zip}\n")
if(setup)
    string(APPEND listing "installer ${setup}\n")
endif()

if(VARNOK_WINDOWS_OLDER_VERSION AND VARNOK_MAKENSIS)
    set(older_dir "${CMAKE_BINARY_DIR}/older")
    set(older_package "${older_dir}/VarnokFirmwareUpdater-${VARNOK_WINDOWS_OLDER_VERSION}-win64")
    set(older_setup "${older_dir}/VarnokFirmwareUpdater-${VARNOK_WINDOWS_OLDER_VERSION}-win64-setup.exe")

    add_executable(VarnokFirmwareUpdater_older EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/app/Main.cpp")
    target_link_libraries(VarnokFirmwareUpdater_older PRIVATE varnok)
    set(older_programs VarnokFirmwareUpdater_older)
    set_target_properties(VarnokFirmwareUpdater_older PROPERTIES
        WIN32_EXECUTABLE ON OUTPUT_NAME VarnokFirmwareUpdater RUNTIME_OUTPUT_DIRECTORY "${older_package}")
    varnok_windows_program(VarnokFirmwareUpdater_older "Varnok Firmware Updater" WINDOW
        VERSION "${VARNOK_WINDOWS_OLDER_VERSION}")
    if(TARGET varnok-update)
        add_executable(varnok-update_older EXCLUDE_FROM_ALL "${PROJECT_SOURCE_DIR}/cli/Main.cpp")
        target_link_libraries(varnok-update_older PRIVATE varnok_cli)
        target_compile_options(varnok-update_older PRIVATE -Wall -Wextra -Wno-unused-parameter)
        set_target_properties(varnok-update_older PROPERTIES
            OUTPUT_NAME varnok-update RUNTIME_OUTPUT_DIRECTORY "${older_package}")
        varnok_windows_program(varnok-update_older "Varnok Firmware Updater for the command line"
            VERSION "${VARNOK_WINDOWS_OLDER_VERSION}")
        list(APPEND older_programs varnok-update_older)
    endif()

    set(older_licences "${older_package}/licences")
    add_custom_command(OUTPUT "${older_licences}/LICENSE-Lato-OFL-1.1.txt"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${older_licences}"
        COMMAND "${CMAKE_COMMAND}" -E copy ${licences} "${older_licences}/"
        DEPENDS ${licences}
        VERBATIM)
    varnok_windows_installer("${older_setup}" "${VARNOK_WINDOWS_OLDER_VERSION}" "${older_package}"
        ${older_programs} "${older_licences}/LICENSE-Lato-OFL-1.1.txt")
    add_custom_target(varnok_windows_older_installer DEPENDS "${older_setup}")
    string(APPEND listing "older-installer ${older_setup}\n")
endif()
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/windows-packages.txt" CONTENT "${listing}")
