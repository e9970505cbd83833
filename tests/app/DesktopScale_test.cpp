// The scale taken from the desktop's Xft.dpi, and when JUCE's own is kept.
#include "app/DesktopScale.h"

#include <gtest/gtest.h>

TEST (DesktopScale, xftDpiGivesTheScaleOnlyWhereJuceFoundNone)
{
    struct Case
    {
        const char* what;
        std::optional<double> xftDpi;
        double found;
        std::optional<double> applied;
    };
    // The scale is the value over 96, so 144 gives 1.5. It is applied only above 1 and up to 4
    // (400 would give about 4.17), and only where the scale found is 1.
    const Case cases[] = {
        { "192 is twice", 192.0, 1.0, 2.0 },
        { "144 is one and a half", 144.0, 1.0, 1.5 },
        { "120 is a quarter more", 120.0, 1.0, 1.25 },
        { "384 is the most", 384.0, 1.0, 4.0 },
        { "96 changes nothing", 96.0, 1.0, std::nullopt },
        { "below 96 is ignored", 72.0, 1.0, std::nullopt },
        { "above four times is ignored", 400.0, 1.0, std::nullopt },
        { "zero is ignored", 0.0, 1.0, std::nullopt },
        { "no resource", std::nullopt, 1.0, std::nullopt },
        { "JUCE's own 2 is kept", 144.0, 2.0, std::nullopt },
        { "JUCE's own 1.5 is kept", 192.0, 1.5, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto applied = desktopscale::fromXftDpi (c.xftDpi, c.found);
        // Fatal, so that an expected value that is absent is never dereferenced below; it also
        // ends the test at the first row that disagrees.
        ASSERT_EQ (applied.has_value(), c.applied.has_value());
        if (applied)
            EXPECT_DOUBLE_EQ (*applied, *c.applied);
    }
}
