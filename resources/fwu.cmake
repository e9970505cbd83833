# The two carried .fwu images of the wireless units, packed at build time by
# fwutool from their descriptions and carried as constant arrays. The pack
# step refuses a description that does not give the expected file size.
set(fwu_carried_dir "${PROJECT_SOURCE_DIR}/tools/fwutool/carried")
set(fwu_out_dir "${CMAKE_CURRENT_BINARY_DIR}/fwu")
file(MAKE_DIRECTORY "${fwu_out_dir}")

function(varnok_pack_fwu symbol description expected_size)
    set(out "${fwu_out_dir}/${symbol}.fwu")
    add_custom_command(OUTPUT "${out}"
        COMMAND fwutool pack "${fwu_carried_dir}/${description}" "${out}" --expect-size ${expected_size}
        COMMAND fwutool inspect "${out}" > "${out}.txt"
        DEPENDS fwutool "${fwu_carried_dir}/${description}"
        COMMENT "Packing ${description}"
        VERBATIM)
    varnok_embed(VARNOK_RESOURCE_SOURCES ${symbol} "${out}" DEPENDS fwutool)
    set(VARNOK_RESOURCE_SOURCES ${VARNOK_RESOURCE_SOURCES} PARENT_SCOPE)
endfunction()

varnok_pack_fwu(varnokFwuImageA skylet-rtx4024.fwudesc 0x8D800)
varnok_pack_fwu(varnokFwuImageB skylet-rtx2300.fwudesc 0x43800)
