# The application images of the three wired products, generated at build time
# by tools/fwimage and carried as constant arrays (declared in
# FirmwareImages.h). Lengths and version words are the products' own.
set(varnok_firmware_dir "${CMAKE_CURRENT_BINARY_DIR}/firmware")
file(MAKE_DIRECTORY "${varnok_firmware_dir}")

function(varnok_firmware_image symbol name length version_word)
    set(image "${varnok_firmware_dir}/${symbol}.bin")
    add_custom_command(OUTPUT "${image}"
        COMMAND varnok_fwimage "${image}" ${length} ${version_word} "${name}"
        DEPENDS varnok_fwimage
        COMMENT "Generating the ${name} firmware image"
        VERBATIM)
    varnok_embed(VARNOK_RESOURCE_SOURCES ${symbol} "${image}" DEPENDS varnok_fwimage)
    set(VARNOK_RESOURCE_SOURCES ${VARNOK_RESOURCE_SOURCES} PARENT_SCOPE)
endfunction()

varnok_firmware_image(varnok_firmware_brisko "Brisko" 0x5C00 0x0110)
varnok_firmware_image(varnok_firmware_qz3 "QZ-3" 0x4800 0x0130)
varnok_firmware_image(varnok_firmware_camtrel_xr "Camtrel XR" 0xB800 0x0201)
