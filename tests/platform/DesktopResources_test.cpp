/*
 * Runs a table of whole resource texts through xftDpiOf and compares the optional number returned
 * with the one each row expects, covering both which line is picked and which spellings count as a
 * number.
 */
#include <gtest/gtest.h>

#include "platform/DesktopResources.h"

#include <optional>
#include <string>

TEST(DesktopResources, XftDpiIsReadFromItsOwnLineOnly)
{
    struct Case
    {
        const char* name;
        // Owns its text because the forty-nines row is built by concatenation.
        std::string resources;
        std::optional<double> dpi;
    };
    // The last Xft.dpi line decides even when unusable: 192 followed by "large" gives nothing, not
    // 192. Forty nines would fit a double, yet must be refused.
    const Case cases[] = {
        { "as xrdb writes it", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192.0 },
        { "a fraction", "Xft.dpi: 144.5\n", 144.5 },
        { "no trailing newline", "Xcursor.size:\t24\nXft.dpi:\t120", 120.0 },
        { "blanks around the colon and a CR", "Xft.dpi \t:\t 96 \r\n", 96.0 },
        { "the last line counts", "Xft.dpi:\t96\nXft.dpi:\t192\n", 192.0 },
        { "a later bad value overrides", "Xft.dpi:\t192\nXft.dpi:\tlarge\n", std::nullopt },
        { "absent", "Xft.antialias:\t1\nXcursor.size:\t24\n", std::nullopt },
        { "empty", "", std::nullopt },
        { "another resource's name ending alike", "MyXft.dpi:\t192\n", std::nullopt },
        { "a longer name", "Xft.dpiScale:\t2\n", std::nullopt },
        { "no value", "Xft.dpi:\n", std::nullopt },
        { "not a number", "Xft.dpi:\tabc\n", std::nullopt },
        { "trailing letters", "Xft.dpi:\t192dpi\n", std::nullopt },
        { "negative", "Xft.dpi:\t-192\n", std::nullopt },
        { "two points", "Xft.dpi:\t1.9.2\n", std::nullopt },
        { "only a point", "Xft.dpi:\t.\n", std::nullopt },
        { "exponent", "Xft.dpi:\t1e3\n", std::nullopt },
        { "absurdly long", "Xft.dpi:\t" + std::string(40, '9') + "\n", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto dpi = platform::xftDpiOf(c.resources);
        // Stops the test on a mismatch, so below this a set dpi means c.dpi is set too and can be
        // dereferenced.
        ASSERT_EQ(dpi.has_value(), c.dpi.has_value());
        if (dpi)
            EXPECT_DOUBLE_EQ(*dpi, *c.dpi);
    }
}
