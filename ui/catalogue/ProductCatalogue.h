#pragma once
// The program's fixed list of products and the texts of firmware versions.
//
// The pages know a product by its catalogue name; names are compared whole
// and case-sensitive, so callers must pass the catalogue's own texts. The
// wired products and their names come from the product table (usb/Products.h):
// choice index i is WiredProduct i.
#include "usb/Products.h"

#include <juce_core/juce_core.h>

/** Number of products that the product choice offers: the wired products. */
constexpr int numChoosableProducts = wiredProductCount;

/** The catalogue name of a wired product. */
juce::String productNameOf (WiredProduct product);

/** The catalogue name of choice index 0 .. numChoosableProducts - 1; the empty text for any other index. */
juce::String productNameAt (int index);

/** The catalogue name of the wireless product family. No page shows it. */
juce::String wirelessProductName();

/** Every product that can be updated, by its catalogue name: the products
    of the choice in their order, then the wireless family. */
juce::StringArray updatableProductNames();

/** The catalogue name of an updatable product as a person may type it:
    letter case does not matter, and the maker's word in front of a name may
    be left out ("camtrel xr"). Empty when no product has that name. The
    result is the catalogue's own text, fit for every exact comparison. */
juce::String catalogueNameFor (const juce::String& typedName);

/** A name without the maker's word in front ("Varnok Camtrel XR" gives
    "Camtrel XR"); a name without it stays as it is. */
juce::String withoutMakersWord (const juce::String& name);

/** Names as a sentence lists them: "QZ-3, Brisko and Camtrel XR". */
juce::String namesInWords (const juce::StringArray& names);

/** A wired firmware version as "%X.%X.%X" (upper-case hex, no leading zeros).
    0xFF, 0xFF, 0xFF marks a missing version and reads FF.FF.FF. */
juce::String formatVersionTriple (juce::uint8 major, juce::uint8 minor, juce::uint8 patch);

/** A wireless version word as "%x.%02x": the value shifted right by 8 bits,
    a point, and the low byte as two lower-case hex digits (0x116 reads 1.16). */
juce::String formatVersionWord (int versionWord);

/** Reads a version text the way the carried one is read: its hexadecimal
    digits in order, every other character skipped ("0116\r\n" gives 0x116). */
int parseVersionText (const juce::String& text);

/** The version of the carried wireless firmware, read from the carried text. */
int latestWirelessVersion();
