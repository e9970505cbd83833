# The fuzz targets beside these tests define their own entry point; they are
# built by tests/fuzz, never into the test program.
file(GLOB platform_fuzz_sources "${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp")
if(platform_fuzz_sources)
    set_source_files_properties(${platform_fuzz_sources} PROPERTIES HEADER_FILE_ONLY ON)
endif()
