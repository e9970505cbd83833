# varnok_windows_program(<target> <description>): gives a Windows program its
# version resource (the application's version) and the icon drawn from our
# logo art at build time.
set(VARNOK_WINDOWS_ICON "${CMAKE_BINARY_DIR}/windows/varnok.ico")
add_custom_command(OUTPUT "${VARNOK_WINDOWS_ICON}"
    # The round mark of the logo: its circle's bounding square.
    COMMAND varnok_winicon "${PROJECT_SOURCE_DIR}/resources/pictures/logo.svg" 148.9 18 132 "${VARNOK_WINDOWS_ICON}"
    DEPENDS varnok_winicon "${PROJECT_SOURCE_DIR}/resources/pictures/logo.svg"
    COMMENT "Drawing the program icon"
    VERBATIM)
add_custom_target(varnok_windows_icon DEPENDS "${VARNOK_WINDOWS_ICON}")

function(varnok_windows_program target description)
    set(VARNOK_RC_ICON "${VARNOK_WINDOWS_ICON}")
    set(VARNOK_RC_DESCRIPTION "${description}")
    get_target_property(VARNOK_RC_NAME ${target} OUTPUT_NAME)
    if(NOT VARNOK_RC_NAME)
        set(VARNOK_RC_NAME ${target})
    endif()
    string(REPLACE "." "," VARNOK_RC_VERSION_COMMAS "${PROJECT_VERSION}")
    set(rc "${CMAKE_BINARY_DIR}/windows/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/resources/windows/program.rc.in" "${rc}" @ONLY)
    set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${VARNOK_WINDOWS_ICON}")
    target_sources(${target} PRIVATE "${rc}")
    add_dependencies(${target} varnok_windows_icon)
endfunction()
