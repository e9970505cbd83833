# OS libraries of the platform layer (platform/ is the only room that calls
# the operating system).
if(VARNOK_PLATFORM_BACKEND STREQUAL "linux")
    # libudev finds and watches the hidraw nodes.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VARNOK_UDEV REQUIRED IMPORTED_TARGET libudev)
    target_link_libraries(varnok_core PUBLIC PkgConfig::VARNOK_UDEV)
    # sd-bus reaches logind (the sleep inhibitor) and UPower (the power
    # source) on the system bus.
    pkg_check_modules(VARNOK_SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
    target_link_libraries(varnok_core PUBLIC PkgConfig::VARNOK_SYSTEMD)
elseif(VARNOK_PLATFORM_BACKEND STREQUAL "windows")
    # SetupAPI lists the HID interfaces, hid.dll describes them; the device
    # notifications come from user32, the owner-only folders from advapi32,
    # the random folder names from bcrypt; the main window's refusal of the
    # session's end subclasses it with comctl32.
    target_link_libraries(varnok_core PUBLIC setupapi hid user32 advapi32 bcrypt comctl32)
endif()
