/*
 * Resolves a font's family and style names to carried font data, and falls back to JUCE's default
 * lookup when there is none. The family picks a table, the table is searched in order for the
 * style, and the first match gives a blob. Null data is the sign of a miss that passes from the
 * search up to embeddedTypefaceFor.
 */
#include "style/EmbeddedTypefaces.h"

#include "resources/Typefaces.h"

namespace
{
using varnok::resources::Blob;

struct CarriedStyle
{
    const char* style;
    Blob file;
};

// Earlier entries win. "<Regular>" is what a font that asks for no style carries.
const CarriedStyle avenirStyles[] {
    { "Book",      { typefaceLatoRegular, typefaceLatoRegular_size } },
    { "<Regular>", { typefaceLatoRegular, typefaceLatoRegular_size } },
    { "Heavy",     { typefaceLatoHeavy, typefaceLatoHeavy_size } },
    { "Light",     { typefaceLatoLight, typefaceLatoLight_size } },
    { "Medium",    { typefaceLatoMedium, typefaceLatoMedium_size } },
    { "Black",     { typefaceLatoBlack, typefaceLatoBlack_size } },
};

const CarriedStyle robotoStyles[] {
    { "Regular",   { typefaceRobotoRegular, typefaceRobotoRegular_size } },
    { "<Regular>", { typefaceRobotoRegular, typefaceRobotoRegular_size } },
    { "Medium",    { typefaceRobotoMedium, typefaceRobotoMedium_size } },
    { "Bold",      { typefaceRobotoBold, typefaceRobotoBold_size } },
    // Only the bold cut of the condensed family is carried.
    { "Condensed", { typefaceRobotoCondensedBold, typefaceRobotoCondensedBold_size } },
};

// The array comes by reference so that its length is deduced: a table can gain rows without a
// count to keep in step.
template <std::size_t count>
Blob findStyle (const CarriedStyle (&styles)[count], const juce::String& style)
{
    for (const auto& entry : styles)
        if (style == entry.style)
            return entry.file;
    return { nullptr, 0 };
}
} // namespace

Blob embeddedTypefaceFile (const juce::String& family, const juce::String& style)
{
    // A request for "Avenir" is answered with Lato data, so the family asked for and the face
    // drawn differ.
    if (family == "Avenir")
        return findStyle (avenirStyles, style);
    if (family == "Roboto")
        return findStyle (robotoStyles, style);
    return { nullptr, 0 };
}

juce::Typeface::Ptr embeddedTypefaceFor (const juce::Font& font)
{
    const auto file = embeddedTypefaceFile (font.getTypefaceName(), font.getTypefaceStyle());
    // Both a missing file and data that JUCE cannot make a typeface from fall through to the
    // default.
    if (file.data != nullptr)
        if (auto typeface = juce::Typeface::createSystemTypefaceFor (file.data, file.size))
            return typeface;
    return juce::Font::getDefaultTypefaceForFont (font);
}
