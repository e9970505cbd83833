# Stamps of trace lines are compared as text: fix the time zone.
list(APPEND VARNOK_TEST_PROPERTIES ENVIRONMENT "TZ=UTC")
