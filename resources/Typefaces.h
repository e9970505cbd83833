#pragma once
// The carried TrueType files, unchanged from their publishers (licences in
// resources/fonts/).
#include "resources/Resources.h"

VARNOK_DECLARE_BLOB (typefaceLatoRegular)
VARNOK_DECLARE_BLOB (typefaceLatoHeavy)
VARNOK_DECLARE_BLOB (typefaceLatoLight)
VARNOK_DECLARE_BLOB (typefaceLatoMedium)
VARNOK_DECLARE_BLOB (typefaceLatoBlack)
VARNOK_DECLARE_BLOB (typefaceRobotoRegular)
VARNOK_DECLARE_BLOB (typefaceRobotoMedium)
VARNOK_DECLARE_BLOB (typefaceRobotoBold)
VARNOK_DECLARE_BLOB (typefaceRobotoCondensedBold)
