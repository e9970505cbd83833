/*
 * Checks how text from a USB device becomes UTF-16: string descriptors, the first language id in a
 * descriptor's list, and UTF-8 text. The tests share no state, and most rows are damaged input.
 */
#include <gtest/gtest.h>

#include "platform/UsbStringDescriptor.h"

#include <vector>

using platform::decodeUsbStringDescriptor;

TEST(UsbStringDescriptor, DecodesOnlyWhatBothLengthsVouchFor)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool ok;
        std::u16string text;
    };
    // Byte 0 is the length with its two header bytes, byte 1 must be 3, and units follow low byte
    // first: AC 20 is U+20AC. The smaller of the two lengths wins: 200 claimed with 6 received
    // gives "RT", 4 claimed gives "R".
    const Case cases[] = {
        { "plain", { 8, 3, 'R', 0, 'T', 0, 'X', 0 }, true, u"RTX" },
        { "non-ASCII unit", { 4, 3, 0xAC, 0x20 }, true, u"\u20AC" },
        { "bLength beyond what arrived", { 200, 3, 'R', 0, 'T', 0 }, true, u"RT" },
        { "bLength shorter than what arrived", { 4, 3, 'R', 0, 'T', 0 }, true, u"R" },
        { "odd length drops the half unit", { 5, 3, 'R', 0, 'T' }, true, u"R" },
        { "empty string", { 2, 3 }, true, u"" },
        { "not a string descriptor", { 4, 2, 'R', 0 }, false, u"keep" },
        { "bLength below the header", { 1, 3, 'R', 0 }, false, u"keep" },
        { "one byte", { 4 }, false, u"keep" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A refused descriptor must leave the output untouched, while an accepted one replaces it,
        // even by an empty text.
        std::u16string out = u"keep";
        EXPECT_EQ(decodeUsbStringDescriptor(c.bytes.data(), c.bytes.size(), out), c.ok);
        EXPECT_EQ(out, c.text);
    }
}

TEST(UsbStringDescriptor, FirstLanguageId)
{
    const std::uint8_t english[] = { 6, 3, 0x09, 0x04, 0x07, 0x04 };
    const std::uint8_t none[] = { 2, 3 };
    std::uint16_t id = 0;
    EXPECT_TRUE(platform::firstUsbLanguageId(english, sizeof english, id));
    EXPECT_EQ(id, 0x0409);
    EXPECT_FALSE(platform::firstUsbLanguageId(none, sizeof none, id));
    // Three bytes hold only half of the first id, whatever the length byte says.
    EXPECT_FALSE(platform::firstUsbLanguageId(english, 3, id));
}

TEST(UsbStringDescriptor, Utf8BecomesUtf16AndMalformedBytesBecomeReplacements)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A malformed sequence gives one replacement as a whole, not one per byte: ED A0 80 becomes a
    // single U+FFFD. The last literal is split because "\xFFa" would read the a as another hex
    // digit.
    const Case cases[] = {
        { "ASCII", "Varnok", u"Varnok" },
        { "two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC" },
        { "four bytes become a surrogate pair", "\xF0\x9F\x8E\xA7", u"\U0001F3A7" },
        { "stray continuation", "a\x80z", u"a\uFFFDz" },
        { "cut sequence at the end is one replacement", "a\xE2\x82", u"a\uFFFD" },
        { "overlong encoding", "\xC0\xAF", u"\uFFFD" },
        { "encoded surrogate", "\xED\xA0\x80", u"\uFFFD" },
        { "invalid lead", "\xFF" "a", u"\uFFFDa" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::utf8ToUtf16(c.utf8.data(), c.utf8.size()), c.utf16);
    }
}
