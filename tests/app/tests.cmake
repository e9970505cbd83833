# A test that needs a display says so with GTEST_SKIP; report it as skipped.
list(APPEND VARNOK_TEST_PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
