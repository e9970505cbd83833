# varnok_windows_program(<target> <description> [WINDOW] [VERSION <version>]):
# gives a Windows program its version resource (the application's version,
# or the one given), its manifest and the icon drawn from our logo art at
# build time. A WINDOW program's manifest declares per-monitor DPI awareness,
# the awareness JUCE asks for at start anyway: declared, it holds from the
# first window on, and the system never scales the window as a bitmap.
set(VARNOK_WINDOWS_ICON "${CMAKE_BINARY_DIR}/windows/varnok.ico")
add_custom_command(OUTPUT "${VARNOK_WINDOWS_ICON}"
    # The round mark of the logo: its circle's bounding square.
    COMMAND varnok_winicon "${PROJECT_SOURCE_DIR}/resources/pictures/logo.svg" 148.9 18 132 "${VARNOK_WINDOWS_ICON}"
    DEPENDS varnok_winicon "${PROJECT_SOURCE_DIR}/resources/pictures/logo.svg"
    COMMENT "Drawing the program icon"
    VERBATIM)
add_custom_target(varnok_windows_icon DEPENDS "${VARNOK_WINDOWS_ICON}")

function(varnok_windows_program target description)
    cmake_parse_arguments(arg "WINDOW" "VERSION" "" ${ARGN})
    set(VARNOK_RC_VERSION "${PROJECT_VERSION}")
    if(arg_VERSION)
        set(VARNOK_RC_VERSION "${arg_VERSION}")
    endif()
    set(VARNOK_RC_ICON "${VARNOK_WINDOWS_ICON}")
    set(VARNOK_RC_DESCRIPTION "${description}")
    get_target_property(VARNOK_RC_NAME ${target} OUTPUT_NAME)
    if(NOT VARNOK_RC_NAME)
        set(VARNOK_RC_NAME ${target})
    endif()
    string(REPLACE "." "," VARNOK_RC_VERSION_COMMAS "${VARNOK_RC_VERSION}")

    set(VARNOK_MANIFEST_WINDOW_SETTINGS "")
    if(arg_WINDOW)
        string(CONCAT VARNOK_MANIFEST_WINDOW_SETTINGS
            "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
            "    <windowsSettings>\n"
            "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>\n"
            "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>\n"
            "    </windowsSettings>\n"
            "  </application>\n")
    endif()
    set(VARNOK_RC_MANIFEST "${CMAKE_BINARY_DIR}/windows/${target}.manifest")
    configure_file("${PROJECT_SOURCE_DIR}/resources/windows/program.manifest.in" "${VARNOK_RC_MANIFEST}" @ONLY)

    set(rc "${CMAKE_BINARY_DIR}/windows/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in" "${rc}" @ONLY)
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${VARNOK_WINDOWS_ICON};${VARNOK_RC_MANIFEST}")
    target_sources(${target} PRIVATE "${rc}")
    add_dependencies(${target} varnok_windows_icon)
endfunction()
