# OS libraries of the platform layer (platform/ is the only room that calls
# the operating system).
if(VARNOK_PLATFORM_BACKEND STREQUAL "linux")
    # libudev finds and watches the hidraw nodes.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VARNOK_UDEV REQUIRED IMPORTED_TARGET libudev)
    target_link_libraries(varnok_core PUBLIC PkgConfig::VARNOK_UDEV)
endif()
