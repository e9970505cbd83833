# The programs' own resources are read back from the built files.
add_dependencies(${VARNOK_TEST_TARGET} VarnokFirmwareUpdater varnok-update)
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE version)
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE
    VARNOK_WINDOW_PROGRAM="$<TARGET_FILE:VarnokFirmwareUpdater>"
    VARNOK_UPDATE_PROGRAM="$<TARGET_FILE:varnok-update>"
    VARNOK_PROJECT_VERSION="${PROJECT_VERSION}")
