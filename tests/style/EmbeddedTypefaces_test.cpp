/*
 * Checks which font file the style code picks for a family and style, and what typeface comes of
 * it. One table of pairs drives the tests: the first compares the chosen bytes by address and
 * size, later ones compare the typefaces built from them. Rows that point at the empty blob mark
 * pairs without a carried file, so one test skips them and another takes only them. The remaining
 * tests look at the font bytes themselves and at drawn glyphs.
 */
#include "style/EmbeddedTypefaces.h"

#include "resources/Typefaces.h"

#include <gtest/gtest.h>

namespace
{
using varnok::resources::Blob;

Blob blob (const unsigned char* data, std::size_t size) { return { data, size }; }

const Blob latoRegular  = blob (typefaceLatoRegular, typefaceLatoRegular_size);
const Blob latoHeavy    = blob (typefaceLatoHeavy, typefaceLatoHeavy_size);
const Blob latoLight    = blob (typefaceLatoLight, typefaceLatoLight_size);
const Blob latoMedium   = blob (typefaceLatoMedium, typefaceLatoMedium_size);
const Blob latoBlack    = blob (typefaceLatoBlack, typefaceLatoBlack_size);
const Blob robotoRegular = blob (typefaceRobotoRegular, typefaceRobotoRegular_size);
const Blob robotoMedium  = blob (typefaceRobotoMedium, typefaceRobotoMedium_size);
const Blob robotoBold    = blob (typefaceRobotoBold, typefaceRobotoBold_size);
const Blob robotoCondensedBold = blob (typefaceRobotoCondensedBold, typefaceRobotoCondensedBold_size);
// Serves twice: its null data and zero size are the expected result of a lookup that finds
// nothing, and its address marks such rows. The tests compare against &none, so a row pointing at
// another empty blob would count as carried.
const Blob none { nullptr, 0 };

// The height is arbitrary, since the tests compare typeface names and styles and not sizes.
juce::Font fontFor (const juce::String& family, const juce::String& style)
{
    return juce::Font (family, style, 20.0f);
}

struct Case
{
    const char* family;
    const char* style;
    const Blob* file;   // &none: the platform's typeface stands in
};

// "<Regular>" is JUCE's placeholder for a default style, so both carried families have a row for
// it, next to the row with the real name of the regular cut.
const Case cases[] {
    { "Avenir", "Book", &latoRegular },
    { "Avenir", "<Regular>", &latoRegular },
    { "Avenir", "Heavy", &latoHeavy },
    { "Avenir", "Light", &latoLight },
    { "Avenir", "Medium", &latoMedium },
    { "Avenir", "Black", &latoBlack },
    { "Roboto", "Regular", &robotoRegular },
    { "Roboto", "<Regular>", &robotoRegular },
    { "Roboto", "Medium", &robotoMedium },
    { "Roboto", "Bold", &robotoBold },
    { "Roboto", "Condensed", &robotoCondensedBold },
    // Fall-backs: a style or family that nothing carried serves.
    { "Avenir", "Bold", &none },
    { "Avenir", "Regular", &none },   // Avenir's regular cut is called Book
    { "Roboto", "Book", &none },
    { "Roboto", "Black", &none },
    { "Avenir", "book", &none },      // styles compare case-sensitively
    { "avenir", "Book", &none },      // and so do families
    { "Avenir ", "Book", &none },     // whole names only
    { "Avenir Next", "Book", &none },
    { "Roboto Condensed", "Bold", &none },
    { "<Sans-Serif>", "<Regular>", &none },   // the look and feel renames this one first
    { "", "", &none },
};

std::string describe (const Case& c) { return std::string (c.family) + " / " + c.style; }

TEST (EmbeddedTypefaces, EachFamilyAndStyleSelectsItsCarriedFileOrNone)
{
    for (const auto& c : cases)
    {
        const auto file = embeddedTypefaceFile (c.family, c.style);
        // This compares addresses, so a copy with the same bytes elsewhere would fail.
        EXPECT_EQ (file.data, c.file->data) << describe (c);
        EXPECT_EQ (file.size, c.file->size) << describe (c);
    }
}

TEST (EmbeddedTypefaces, CarriedFilesAreTheNineDistinctTrueTypeFiles)
{
    const Blob* files[] { &latoRegular, &latoHeavy, &latoLight, &latoMedium, &latoBlack,
                          &robotoRegular, &robotoMedium, &robotoBold, &robotoCondensedBold };
    for (const auto* file : files)
    {
        // Must be fatal: the next check reads the first four bytes of the file.
        ASSERT_GT (file->size, 12u);
        // TrueType outlines begin with the sfnt version 1.0.
        EXPECT_EQ (juce::ByteOrder::bigEndianInt (file->data), 0x00010000u);
        // Compares contents, not addresses, to catch one font stored under two names. The sizes
        // are compared first, so memcmp runs on equal lengths and can't read past the shorter
        // file.
        for (const auto* other : files)
            if (other != file)
                EXPECT_FALSE (file->size == other->size && std::memcmp (file->data, other->data, file->size) == 0);
    }
}

// What a typeface says about itself comes from the font file it was built from.
juce::String identity (const juce::Typeface::Ptr& typeface)
{
    return typeface->getName() + " / " + typeface->getStyle();
}

TEST (EmbeddedTypefaces, CarriedTypefacesAreBuiltFromTheSelectedFile)
{
    for (const auto& c : cases)
    {
        if (c.file == &none)
            continue;
        const auto typeface = embeddedTypefaceFor (fontFor (c.family, c.style));
        ASSERT_NE (typeface, nullptr) << describe (c);
        // Building the expected typeface straight from the table's bytes bypasses the lookup under
        // test.
        const auto expected = juce::Typeface::createSystemTypefaceFor (c.file->data, c.file->size);
        ASSERT_NE (expected, nullptr) << describe (c);
        EXPECT_EQ (identity (typeface), identity (expected)) << describe (c);
        // Ties the result to a family by name as well: "Avenir" rows must report a Lato face, and
        // the other carried rows a Roboto one.
        EXPECT_TRUE (identity (typeface).startsWith (juce::String (c.family) == "Avenir" ? "Lato" : "Roboto"))
            << identity (typeface);
    }
}

TEST (EmbeddedTypefaces, UncarriedFamiliesAndStylesGetThePlatformTypeface)
{
    for (const auto& c : cases)
    {
        if (c.file != &none)
            continue;
        const auto font = fontFor (c.family, c.style);
        const auto typeface = embeddedTypefaceFor (font);
        ASSERT_NE (typeface, nullptr) << describe (c);
        // Compared by reported name and style, because the two calls need not return the same
        // object.
        EXPECT_EQ (identity (typeface), identity (juce::Font::getDefaultTypefaceForFont (font))) << describe (c);
    }
}

TEST (EmbeddedTypefaces, CarriedFacesDifferFromWhatThePlatformWouldGive)
{
    // Guards the test above: were the carried files never used, the
    // platform's choice for "Avenir" would show up here.
    const auto font = fontFor ("Avenir", "Heavy");
    EXPECT_NE (identity (embeddedTypefaceFor (font)), identity (juce::Font::getDefaultTypefaceForFont (font)));
}

TEST (EmbeddedTypefaces, CarriedFacesHaveRealOutlines)
{
    const auto typeface = embeddedTypefaceFor (fontFor ("Avenir", "Black"));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("E", glyphs, offsets);
    // Stops here unless "E" gave exactly one glyph, as the outline is fetched for the first entry.
    ASSERT_EQ (glyphs.size(), 1);
    juce::Path outline;
    ASSERT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
    EXPECT_FALSE (outline.isEmpty());
    EXPECT_GT (typeface->getStringWidth ("FIRMWARE"), 0.0f);
}
} // namespace
