/*
 * Checks the catalogue's lookups and version texts against tables of inputs and expected results.
 * Product names are found by index and by typed text; versions are turned into text in two
 * different hex forms, and text is parsed back into a version word. The tests share no state and
 * need no order. EXPECT_EQ does not stop a test, so one run shows every failing case of a table.
 */
#include "ui/catalogue/ProductCatalogue.h"

#include <gtest/gtest.h>

namespace
{
TEST (ProductCatalogue, ChoiceIndicesGiveTheirNamesAndOthersTheEmptyText)
{
    const struct
    {
        int index;
        const char* name;
    } cases[] {
        { 0, "QZ-3" },
        { 1, "Brisko" },
        { 2, "Varnok Camtrel XR" },
        { 3, "" },
        { -1, "" },
        { std::numeric_limits<int>::min(), "" },
        { std::numeric_limits<int>::max(), "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (productNameAt (c.index), juce::String (c.name)) << "index " << c.index;
}

TEST (ProductCatalogue, WirelessFamilyIsNamedButNotChoosable)
{
    EXPECT_EQ (wirelessProductName(), "Skylet");
    // Bounded by numChoosableProducts, so a product added to the choice is compared with the
    // wireless name as well.
    for (int i = 0; i < numChoosableProducts; ++i)
        EXPECT_NE (productNameAt (i), wirelessProductName());
}

// Each byte is printed on its own and joined with points: 0x1A, 0x0B, 0x00 gives 1A, B and 0. A
// zero byte still shows one digit.
TEST (ProductCatalogue, VersionTriplesReadAsUpperCaseHexWithoutLeadingZeros)
{
    const struct
    {
        juce::uint8 major, minor, patch;
        const char* text;
    } cases[] {
        { 2, 0, 1, "2.0.1" },
        { 0x1A, 0x0B, 0x00, "1A.B.0" },
        { 0xFF, 0xFF, 0xFF, "FF.FF.FF" },   // the missing version
        { 0, 0, 0, "0.0.0" },
        { 1, 3, 0, "1.3.0" },
        { 0x10, 0x0F, 0x0A, "10.F.A" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatVersionTriple (c.major, c.minor, c.patch), juce::String (c.text));
}

// The low byte is padded to two digits and whatever lies above it goes before the point: 0x10A
// splits into 1 and 0a, 0x12345 into 123 and 45.
TEST (ProductCatalogue, VersionWordsReadAsLowerCaseHexWithTwoDigitsAfterThePoint)
{
    const struct
    {
        int word;
        const char* text;
    } cases[] {
        { 0x116, "1.16" },
        { 0x0203, "2.03" },
        { 0, "0.00" },
        { 0x10A, "1.0a" },
        { 0xABCD, "ab.cd" },
        { 0x00FF, "0.ff" },
        { 0x12345, "123.45" },   // wider than 16 bits: the high part just grows
        { 278, "1.16" },          // the same as 0x116, not decimal 1.16
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatVersionWord (c.word), juce::String (c.text)) << "word " << c.word;
}

// The remaining digits are read as one hex number, so the point in 1.16 is dropped and the text
// gives 0x116 again. Text without a hex digit gives 0, the same result as a written 0.
TEST (ProductCatalogue, VersionTextsTakeTheirHexDigitsInOrderAndSkipTheRest)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] {
        { "0116\r\n", 0x116 },
        { "0116", 0x116 },
        { "  1 16 ", 0x116 },
        { "1.16", 0x116 },
        { "v0x116", 0x116 },   // the x is skipped, so the 0 before it counts
        { "", 0 },
        { "\r\n", 0 },
        { "ab", 0xAB },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseVersionText (c.text), c.value) << juce::String (c.text).quoted();
}

TEST (ProductCatalogue, CarriedWirelessVersionIsHex116ShownAs116)
{
    EXPECT_EQ (latestWirelessVersion(), 0x116);
    EXPECT_EQ (formatVersionWord (latestWirelessVersion()), "1.16");
}
} // namespace

namespace
{
// Outer blanks are ignored too, but the rest must match in full: Camtrel alone and QZ3 without its
// hyphen find nothing.
TEST (ProductCatalogue, TypedNamesFindTheCatalogueTextWhateverTheirCase)
{
    const struct
    {
        const char* typed;
        const char* name;
    } cases[] {
        { "Brisko", "Brisko" },
        { "brisko", "Brisko" },
        { "QZ-3", "QZ-3" },
        { "qz-3", "QZ-3" },
        { "Varnok Camtrel XR", "Varnok Camtrel XR" },
        { "camtrel xr", "Varnok Camtrel XR" },   // the maker's word may be left out
        { " Camtrel XR ", "Varnok Camtrel XR" },
        { "skylet", "Skylet" },
        { "Varnok Brisko", "" },                 // but not added to a name that has none
        { "Camtrel", "" },
        { "QZ3", "" },
        { "Mixbay Pro", "" },                    // pictured, but nothing updates it
        { "", "" },
        { "Nothing", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (catalogueNameFor (c.typed), juce::String (c.name)) << "typed \"" << c.typed << "\"";
}

TEST (ProductCatalogue, UpdatableProductsAreTheChoiceThenTheWirelessFamily)
{
    // StringArray equality includes the order: the choosable names by index, then the wireless
    // one.
    EXPECT_EQ (updatableProductNames(), juce::StringArray ({ "QZ-3", "Brisko", "Varnok Camtrel XR", "Skylet" }));
}
} // namespace
