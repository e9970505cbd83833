#pragma once
// The carried SVG documents: the maker's logo, the navigation button
// pictures and two views of every pictured product.
#include "resources/Resources.h"

VARNOK_DECLARE_BLOB (pictureLogo)
VARNOK_DECLARE_BLOB (pictureHomeButton)
VARNOK_DECLARE_BLOB (pictureArrow)

VARNOK_DECLARE_BLOB (pictureQz3Front)
VARNOK_DECLARE_BLOB (pictureQz3Connected)
VARNOK_DECLARE_BLOB (pictureBriskoFront)
VARNOK_DECLARE_BLOB (pictureBriskoConnected)
VARNOK_DECLARE_BLOB (pictureMixbayProFront)
VARNOK_DECLARE_BLOB (pictureMixbayProConnected)
VARNOK_DECLARE_BLOB (pictureCamtrelXrFront)
VARNOK_DECLARE_BLOB (pictureCamtrelXrConnected)
VARNOK_DECLARE_BLOB (pictureDelvoMiniFront)
VARNOK_DECLARE_BLOB (pictureDelvoMiniConnected)

namespace varnok::resources
{
/** A carried picture by its file name in resources/pictures/ ("brisko-front.svg");
    an empty blob (null data) for a name that none has. */
Blob pictureNamed (const char* fileName);
} // namespace varnok::resources
