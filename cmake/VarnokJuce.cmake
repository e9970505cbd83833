# JUCE from the distribution. Its juce::juce_* targets are INTERFACE libraries
# that compile the module sources into every target linking them, so they are
# compiled here once, into two static libraries that everything else links:
#   juce_core_modules  core, events and cryptography: threads, files, timers,
#                      the message loop, hashes; all that runs without a display
#   juce_gui_modules   data structures, graphics and the GUI, on top of it
find_package(JUCE CONFIG REQUIRED)
if(NOT JUCE_VERSION VERSION_EQUAL "7.0.5")
    message(FATAL_ERROR "JUCE 7.0.5 is required, found ${JUCE_VERSION}")
endif()

# The system libraries under each of the two: juce_core_system_libs and
# juce_gui_system_libs.
add_library(juce_core_system_libs INTERFACE)
add_library(juce_gui_system_libs INTERFACE)
if(WIN32)
    # Built for Windows: libpng and libjpeg come from the prefix that
    # scripts/build-windows-deps.sh fills, zlib from Debian's MinGW package;
    # text is drawn by GDI, so no freetype. JUCE names its Windows libraries
    # only for direct users of its targets; linked into static libraries
    # here, they must reach every final link.
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(juce_core_system_libs INTERFACE ZLIB::ZLIB
        uuid wsock32 wininet version ole32 ws2_32 oleaut32 shlwapi rpcrt4 winmm)
    target_link_libraries(juce_gui_system_libs INTERFACE PNG::PNG JPEG::JPEG imm32 comdlg32 dxgi)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(JUCE_CORE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET zlib)
    pkg_check_modules(JUCE_GUI_SYSTEM_LIBS REQUIRED IMPORTED_TARGET freetype2 libpng libjpeg)
    target_link_libraries(juce_core_system_libs INTERFACE PkgConfig::JUCE_CORE_SYSTEM_LIBS)
    target_link_libraries(juce_gui_system_libs INTERFACE PkgConfig::JUCE_GUI_SYSTEM_LIBS)
endif()
find_package(Threads REQUIRED)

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

add_library(juce_core_modules STATIC)
target_link_libraries(juce_core_modules
    PRIVATE
        juce::juce_core juce::juce_events juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        juce_core_system_libs
        Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(juce_core_modules PUBLIC ${VARNOK_JUCE_DEFINITIONS}
    # The module sources and their users must agree, or JUCE refuses to link.
    "$<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>")
# Module headers for the users of the library, without the module sources.
target_include_directories(juce_core_modules SYSTEM PUBLIC "${JUCE_MODULES_DIR}")
set_target_properties(juce_core_modules PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Linking juce::juce_gui_basics would bring the core and events sources along
# a second time; this library takes only the sources of the three modules on
# top, and the settings their targets would have given.
set(varnok_gui_modules juce_data_structures juce_graphics juce_gui_basics)
add_library(juce_gui_modules STATIC)
foreach(module IN LISTS varnok_gui_modules)
    target_sources(juce_gui_modules PRIVATE "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
endforeach()
target_compile_definitions(juce_gui_modules PRIVATE
    JUCE_MODULE_AVAILABLE_juce_core=1
    JUCE_MODULE_AVAILABLE_juce_events=1
    JUCE_MODULE_AVAILABLE_juce_data_structures=1
    JUCE_MODULE_AVAILABLE_juce_graphics=1
    JUCE_MODULE_AVAILABLE_juce_gui_basics=1
    $<$<PLATFORM_ID:Linux>:LINUX=1>)
target_compile_features(juce_gui_modules PRIVATE cxx_std_17)
target_link_libraries(juce_gui_modules PUBLIC juce_core_modules juce_gui_system_libs)
set_target_properties(juce_gui_modules PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Each module source is its own whole program of includes: they compile
# one by one, in a unity build of the rest of the tree too.
set_target_properties(juce_core_modules juce_gui_modules PROPERTIES UNITY_BUILD OFF)

if(WIN32)
    # A MinGW debug build of the modules spends minutes in ar and ld on their
    # debug information: they are built lightly optimised without it,
    # whatever the configuration of the rest. The GUI module overflows the
    # object format's section count.
    target_compile_options(juce_core_modules PRIVATE -O1 -g0)
    target_compile_options(juce_gui_modules PRIVATE -O1 -g0 -Wa,-mbig-obj)
endif()
