/*
 * Checks GfStatusName in two ways: a table pairs chosen status values with their expected names,
 * and a sweep over codes 0 to 51 demands an RSS_ prefix and a different name for each code. The
 * sweep also pins three enumerators to their numbers.
 */
#include <gtest/gtest.h>

#include "rtx/gf/GfStatus.h"

#include <string>

namespace
{
TEST(GfStatusName, NamesByTheLowEightBits)
{
    // Bits above the low eight do not count: 0x111 is read as 0x11 and gives RSS_PENDING, and
    // 0xFFFFFF34 is read as 0x34, which is 52, the first value without a name.
    const struct
    {
        unsigned status;
        const char* name;
    } cases[] = {
        { 0x00, "RSS_SUCCESS" },        { 0x0F, "RSS_CANCELLED" },     { 0x10, "RSS_RESET" },
        { 0x11, "RSS_PENDING" },        { 0x15, "RSS_NOT_FOUND" },     { 0x16, "RSS_STALLED" },
        { 0x22, "RSS_ABNORMAL_TERMINATION" }, { 0x2B, "RSS_SPARE_2B" }, { 0x2F, "RSS_SPARE_2F" },
        { 0x30, "RSS_UNAVAILABLE" },    { 0x33, "RSS_LOW_CREDITS" },   { 52, "<unknown>" },
        { 0xFF, "<unknown>" },          { 0x111, "RSS_PENDING" },      { 0x100, "RSS_SUCCESS" },
        { 0xFFFFFF34u, "<unknown>" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(GfStatusName(c.status), c.name) << c.status;
}

TEST(GfStatusName, EveryCodeBelow52HasItsOwnName)
{
    for (unsigned code = 0; code < 52; ++code)
    {
        const std::string name = GfStatusName(code);
        EXPECT_EQ(name.rfind("RSS_", 0), 0u) << code;
        for (unsigned other = 0; other < code; ++other)
            EXPECT_NE(name, GfStatusName(other)) << code << " and " << other;
    }
    EXPECT_EQ(RSS_PENDING, 17);
    EXPECT_EQ(RSS_STALLED, 22);
    EXPECT_EQ(RSS_LOW_CREDITS, 51);
}
} // namespace
