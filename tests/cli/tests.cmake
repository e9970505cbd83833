# varnok-update's work runs in process against the simulated bus.
target_link_libraries(${VARNOK_TEST_TARGET} PRIVATE varnok_cli)
