# varnok_embed(<out_var> <symbol> <file> [DEPENDS targets...])
# Turns <file> into a generated .cpp that defines
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# and appends that .cpp to <out_var>. Declarations live in resources/ headers.
function(varnok_embed out_var symbol file)
    cmake_parse_arguments(EMB "" "" "DEPENDS" ${ARGN})
    set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
    add_custom_command(OUTPUT "${out}"
        COMMAND varnok_embed_tool "${symbol}" "${file}" "${out}"
        DEPENDS varnok_embed_tool "${file}" ${EMB_DEPENDS}
        COMMENT "Embedding ${symbol}"
        VERBATIM)
    set(${out_var} ${${out_var}} "${out}" PARENT_SCOPE)
endfunction()
