#include <gtest/gtest.h>

#include "usb/VendorId.h"

#include <juce_core/juce_core.h>

// The rules file that gives users access to the products carries the vendor
// id as text; a change of the constant that misses the file locks users out.
TEST(UdevRules, EveryVendorMatchIsTheMakersVendorIdInLowerCase)
{
    const juce::File rules =
        juce::File(VARNOK_SOURCE_DIR).getChildFile("packaging/70-varnok-firmware-updater.rules");
    ASSERT_TRUE(rules.existsAsFile());
    EXPECT_LT(rules.getFileName().compare("73-seat-late.rules"), 0) << "must run before uaccess is applied";

    const juce::String expected = juce::String::formatted("\"%04x\"", kVarnokVendorId);
    juce::StringArray lines;
    lines.addLines(rules.loadFileAsString());
    int matches = 0;
    for (const auto& line : lines)
    {
        if (line.trimStart().startsWith("#") || !line.contains("idVendor"))
            continue;
        ++matches;
        EXPECT_TRUE(line.contains("idVendor}==" + expected)) << line;
        EXPECT_TRUE(line.contains("TAG+=\"uaccess\"")) << line;
    }
    EXPECT_EQ(matches, 2) << "the hidraw nodes and the USB device node";
}
