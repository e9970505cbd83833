# JUCE from the distribution. Its juce::juce_* targets are INTERFACE libraries
# that compile the module sources into every target linking them, so they are
# compiled here once into one static library that everything else links.
find_package(JUCE CONFIG REQUIRED)
if(NOT JUCE_VERSION VERSION_EQUAL "7.0.5")
    message(FATAL_ERROR "JUCE 7.0.5 is required, found ${JUCE_VERSION}")
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET freetype2 libpng libjpeg zlib)

add_library(juce_modules STATIC)
target_link_libraries(juce_modules
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_data_structures
        juce::juce_graphics juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::JUCE_SYSTEM_LIBS)

set(VARNOK_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=1
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_APPLICATION_NAME_STRING="Varnok Firmware Updater"
    JUCE_APPLICATION_VERSION_STRING="1.7.27.0")
target_compile_definitions(juce_modules PUBLIC ${VARNOK_JUCE_DEFINITIONS}
    # The module sources and their users must agree, or JUCE refuses to link.
    "$<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>")
# Module headers for the users of the library, without the module sources.
target_include_directories(juce_modules SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
set_target_properties(juce_modules PROPERTIES POSITION_INDEPENDENT_CODE ON)
find_package(Threads REQUIRED)
target_link_libraries(juce_modules PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
