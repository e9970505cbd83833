#pragma once
// Vector pictures of the products, carried as SVG documents.
#include "resources/Resources.h"
#include "usb/Products.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** A new drawable of the product named by its catalogue name: the product
    connected to a computer when `connected` is true, else the product on its
    own. Null for a name without pictures (the wireless family included).
    Every call parses the document afresh; the caller owns the result. */
std::unique_ptr<juce::Drawable> productPicture (const juce::String& productName, bool connected);

/** The SVG document behind productPicture, or an empty blob (null data). */
varnok::resources::Blob productPictureDocument (const juce::String& productName, bool connected);

/** The SVG document of a wired product's view, as its row of the product table names it. */
varnok::resources::Blob productPictureDocument (WiredProduct product, bool connected);
