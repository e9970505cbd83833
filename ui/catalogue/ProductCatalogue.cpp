#include "ui/catalogue/ProductCatalogue.h"

#include "resources/WirelessVersion.h"

#include <cstdio>

namespace
{
// Created once at start and never changed: pages keep and compare these texts.
const juce::String& choosableName (int index)
{
    static const juce::String names[numChoosableProducts] { "QZ-3", "Brisko", "Varnok Camtrel XR" };
    return names[index];
}
} // namespace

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

juce::String catalogueNameFor (const juce::String& typedName)
{
    const auto typed = typedName.trim();
    static const juce::String makersWord ("Varnok ");

    for (const auto& name : updatableProductNames())
        if (typed.equalsIgnoreCase (name)
            || (name.startsWith (makersWord) && typed.equalsIgnoreCase (name.substring (makersWord.length()))))
            return name;

    return {};
}

juce::String formatVersionTriple (juce::uint8 major, juce::uint8 minor, juce::uint8 patch)
{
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
