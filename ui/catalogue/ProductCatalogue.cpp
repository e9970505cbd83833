/*
 * Turns product indices and typed words into the catalogue's own names, and firmware versions into
 * text and back. Wired names are copied once from the product table into a static list, and wired
 * lookups pass the range check in productNameAt before they reach it. The wireless name joins them
 * only in updatableProductNames, the list that typed names are matched against.
 */
#include "ui/catalogue/ProductCatalogue.h"

#include "resources/WirelessVersion.h"

#include <cstdio>

namespace
{
// Created once at start and never changed: pages keep and compare these texts.
const juce::String& choosableName (int index)
{
    static const auto names = [] {
        juce::StringArray made;
        for (const auto product : allWiredProducts())
            made.add (juce::String::fromUTF8 (wiredProduct (product).name));
        return made;
    }();
    return names.getReference (index);
}
} // namespace

juce::String productNameOf (WiredProduct product)
{
    // Going through productNameAt gives a value outside the table the empty text instead of an
    // out-of-range read.
    return productNameAt (static_cast<int> (product));
}

juce::String productNameAt (int index)
{
    if (index < 0 || index >= numChoosableProducts)
        return {};
    return choosableName (index);
}

juce::String wirelessProductName()
{
    static const juce::String name ("Skylet");
    return name;
}

juce::StringArray updatableProductNames()
{
    juce::StringArray names;
    for (int i = 0; i < numChoosableProducts; ++i)
        names.add (productNameAt (i));
    names.add (wirelessProductName());
    return names;
}

juce::String withoutMakersWord (const juce::String& name)
{
    static const juce::String makersWord ("Varnok ");
    return name.startsWith (makersWord) ? name.substring (makersWord.length()) : name;
}

juce::String namesInWords (const juce::StringArray& names)
{
    juce::String text;
    // Three names get "", ", " and " and " in front of them in turn; two get only " and ", and an
    // empty list gives the empty text.
    for (int i = 0; i < names.size(); ++i)
        text << (i == 0 ? "" : i == names.size() - 1 ? " and " : ", ") << names[i];
    return text;
}

juce::String catalogueNameFor (const juce::String& typedName)
{
    const auto typed = typedName.trim();

    // The maker's word is taken off the catalogue name, not the typed one, so its case in the
    // typed text does not matter.
    for (const auto& name : updatableProductNames())
        if (typed.equalsIgnoreCase (name) || (withoutMakersWord (name) != name && typed.equalsIgnoreCase (withoutMakersWord (name))))
            return name;

    return {};
}

juce::String formatVersionTriple (juce::uint8 major, juce::uint8 minor, juce::uint8 patch)
{
    // The longest text, FF.FF.FF, takes 9 bytes with its terminator.
    char text[16];
    std::snprintf (text, sizeof text, "%X.%X.%X", (unsigned) major, (unsigned) minor, (unsigned) patch);
    return juce::String (text);
}

juce::String formatVersionWord (int versionWord)
{
    // Shift the signed value, as the text has always been made, then show its
    // bits: a negative word (never sent by a device) prints as its two's complement.
    char text[24];
    std::snprintf (text, sizeof text, "%x.%02x", (unsigned) (versionWord >> 8), (unsigned) (versionWord & 0xff));
    return juce::String (text);
}

int parseVersionText (const juce::String& text)
{
    return text.getHexValue32();
}

int latestWirelessVersion()
{
    static const int version = parseVersionText (juce::String::fromUTF8 (
        reinterpret_cast<const char*> (latestWirelessVersionText), (int) latestWirelessVersionText_size));
    return version;
}
