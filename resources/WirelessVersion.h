#pragma once
// The version of the carried wireless firmware, as the text "0116\r\n"
// (hexadecimal digits; other characters are skipped when it is read).
#include "resources/Resources.h"

VARNOK_DECLARE_BLOB (latestWirelessVersionText)
