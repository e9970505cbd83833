# varnok-update run as a child process, as a shell, a supervisor or a
# terminal runs it: stop signals at every point of a run, closed and full
# outputs, no terminal and a terminal. --demo only: no device emulation is
# preloaded here, so that /dev/full and the terminals are the real ones.
add_dependencies(${VARNOK_TEST_TARGET} varnok-update)
target_compile_definitions(${VARNOK_TEST_TARGET} PRIVATE VARNOK_UPDATE_PROGRAM="$<TARGET_FILE:varnok-update>")
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE util)
