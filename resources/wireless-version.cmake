# The version text of the carried wireless firmware.
varnok_embed(VARNOK_RESOURCE_SOURCES latestWirelessVersionText
    "${CMAKE_CURRENT_LIST_DIR}/wireless/latest-version.txt")
