/*
 * Checks the lookups that turn device ids and engine codes into text. A unit's id is the fixed
 * upper part 0x0D9A0000 with a one-byte key below it; ids outside the table give an empty string,
 * while unlisted mode, status and progress codes give "<unknown>".
 */
#include "rtx/fwu/FwuNames.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FwuNames, DeviceNameTableHoldsTheListedKeysInOrder)
{
    const uint8_t keys[] = { 0x44, 0x5D, 0x63, 0x67, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74,
                             0x75, 0x76, 0x77, 0x7B, 0x7C, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x89,
                             0x8A, 0x8C, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x9A, 0x9B };
    // Keys are one byte each, so sizeof is their count; a mismatch stops the test before the loop
    // indexes the table.
    ASSERT_EQ(sizeof keys, FwuDeviceNameCount());
    for (size_t i = 0; i < sizeof keys; ++i)
    {
        EXPECT_EQ(keys[i], FwuDeviceNameKey(i));
        const char* name = FwuDeviceName(0x0D9A0000u | keys[i]);
        // The cast to int makes the stream print a number instead of a character.
        EXPECT_GT(std::strlen(name), 0u) << std::hex << int(keys[i]);
        EXPECT_LE(std::strlen(name), FWU_DEVICE_NAME_MAX);
    }
}

TEST(FwuNames, DeviceNameLookup)
{
    struct Case
    {
        uint32_t id;
        const char* name;
    };
    // The misses probe the edges: 43 lies just below the first key, 87 in a gap, 9C just past the
    // last. 0x0D9B007F, 0x1D9A007F and 0x0D9A017F end in the valid key 7F, so the whole id must
    // match.
    const Case cases[] = {
        { 0x0D9A006A, "RTX2300" }, { 0x0D9A006B, "RTX2300" }, { 0x0D9A006C, "RTX2300" },
        { 0x0D9A007F, "RTX4024" }, { 0x0D9A0043, "" },        { 0x0D9A0087, "" },
        { 0x0D9A009C, "" },        { 0x0D9B007F, "" },        { 0x1D9A007F, "" },
        { 0x0D9A017F, "" },        { 0x00000000, "" },        { 0xFFFFFFFF, "" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, FwuDeviceName(c.id)) << std::hex << c.id;
}

TEST(FwuNames, ModeStatusAndProgressTexts)
{
    EXPECT_STREQ("None", FwuModeText(0xFF));
    EXPECT_STREQ("FWU", FwuModeText(0x00));
    EXPECT_STREQ("Main", FwuModeText(0x01));
    // 0x10 adds "+AUX" to the mode in the low digit.
    EXPECT_STREQ("FWU+AUX", FwuModeText(0x10));
    EXPECT_STREQ("Main+AUX", FwuModeText(0x11));
    EXPECT_STREQ("<unknown>", FwuModeText(0x02));

    EXPECT_STREQ("Up to date", FwuStatusText(0));
    EXPECT_STREQ("Update pending", FwuStatusText(3));
    EXPECT_STREQ("No capability", FwuStatusText(8));
    EXPECT_STREQ("Blocked", FwuStatusText(9));
    EXPECT_STREQ("<unknown>", FwuStatusText(10));

    EXPECT_STREQ("Idle", FwuProgressText(0));
    EXPECT_STREQ("Verifying", FwuProgressText(3));
    EXPECT_STREQ("N/A", FwuProgressText(4));
    EXPECT_STREQ("<unknown>", FwuProgressText(5));
}
