/*
 * Calls the parser of the module's version answer on hand-made mails, and reads the fields of the
 * component record without starting the framework. The two tests share no state. The first also
 * pins down what happens to the output when a mail is refused.
 */
#include "wireless/TarnUpdater.h"

#include "rtx/gf/Gf.h"

#include <gtest/gtest.h>

#include <vector>

TEST (TarnUpdaterVersionReply, OnlyAWholeFirmwareVersionAnswerGivesAVersion)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> mail;
        bool accepted;
        std::uint16_t version;
    };
    const Case cases[] = {
        { "version answer", { 0x67, 0xF0, 0x16, 0x00, 0xAA, 0xBB, 0x15, 0x01 }, true, 0x115 },
        { "longer answer", { 0x67, 0xF0, 0x16, 0x00, 0, 0, 0x20, 0x01, 0x99 }, true, 0x120 },
        { "another test code", { 0x67, 0xF0, 0x17, 0x00, 0, 0, 0x15, 0x01 }, false, 0 },
        { "test code in the high byte", { 0x67, 0xF0, 0x16, 0x01, 0, 0, 0x15, 0x01 }, false, 0 },
        { "another primitive", { 0x66, 0xF0, 0x16, 0x00, 0, 0, 0x15, 0x01 }, false, 0 },
        { "one byte short", { 0x67, 0xF0, 0x16, 0x00, 0, 0, 0x15 }, false, 0 },
        { "primitive only", { 0x67, 0xF0 }, false, 0 },
        { "empty", {}, false, 0 },
    };
    for (const auto& c : cases)
    {
        // The start value shows that a refused mail leaves the output untouched. In the first row
        // the last two bytes, 0x15 and 0x01, are read low byte first and give 0x115.
        std::uint16_t version = 0xDEAD;
        EXPECT_EQ (TarnParseVersionReply (c.mail.data(), static_cast<std::uint16_t> (c.mail.size()), &version), c.accepted)
            << c.what;
        EXPECT_EQ (version, c.accepted ? c.version : 0xDEAD) << c.what;
    }
    // The length would suffice, so the null mail alone has to cause the refusal.
    EXPECT_FALSE (TarnParseVersionReply (nullptr, 8, nullptr));
}

TEST (TarnUpdaterComponent, IsAComponentOfOrderThreeWithOneMailHandler)
{
    EXPECT_STREQ (TarnUpdater.common.baseName, GF_BASE_COMPONENT);
    EXPECT_STREQ (TarnUpdater.common.className, "TarnUpdater");
    EXPECT_EQ (TarnUpdater.common.order, 3);
    EXPECT_EQ (TarnUpdater.start, nullptr);
    EXPECT_EQ (TarnUpdater.stop, nullptr);
    ASSERT_NE (TarnUpdater.mailTable, nullptr);
    EXPECT_EQ (TarnUpdater.mailTable[0].primitive, RTX_EAP_HW_TEST_CFM);
    EXPECT_NE (TarnUpdater.mailTable[0].handler, nullptr);
    EXPECT_EQ (TarnUpdater.mailTable[1].handler, nullptr);
}
