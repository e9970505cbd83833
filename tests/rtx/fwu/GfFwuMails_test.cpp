// The engine fed mail by mail: judging, limits of the requests, status
// mapping, mails while disabled, mails shorter than their layout, and the
// trace texts of mails.
#include "tests/rtx/fwu/FwuHarness.h"
#include "tests/rtx/fwu/FwuTestFiles.h"

#include <juce_core/juce_core.h>

namespace
{
using fwutest::Harness;
using fwutest::Mail;

// Link dates are packed decimal digits: year, month, day, hour, minute. The last of the three
// reads 2023-11-14 10:25, and the unit's own build lies between the other two.
const uint8_t older[5] = { 0x22, 0x01, 0x01, 0x00, 0x00 };
const uint8_t unitDate[5] = { 0x23, 0x06, 0x02, 0x09, 0x12 };
const uint8_t newer[5] = { 0x23, 0x11, 0x14, 0x10, 0x25 };
constexpr uint32_t moduleId = 0x0D9A007F;

// A directory of its own for each test's containers. Tests declare it before the Harness, so it is
// destroyed after it and the files outlast the engine's use of them.
struct Folder
{
    // Must stay above dir, whose initializer takes the unused path from it.
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    std::string path(const std::string& name) const { return (dir.getFullPathName() + "/" + name).toStdString(); }
};

/** A file whose hi image fits a unit at 0x80000/0x60000 with the given build. */
fwutest::Image hiImage(const uint8_t* date, uint32_t deviceId = moduleId)
{
    fwutest::Image image;
    image.deviceId = deviceId;
    image.start = 0x80000;
    image.size = 0x60000;
    std::copy(date, date + 5, image.linkDate);
    // The data covers 0x80000 to 0x84FFF and 0x90000 to 0x900FF. The request tests rely on the gap
    // between them and on the end at 0x90100.
    image.ranges = { { 0x80000, fwutest::pattern(0x5000, 1) }, { 0x90000, fwutest::pattern(0x100, 2) } };
    return image;
}

// Builds the 27-byte mail by which the module announces a unit (present 1) or its departure
// (present 0). Fields go in wire order, so swapping two calls changes the layout.
std::vector<uint8_t> notify(uint16_t deviceNr, uint8_t mode, const uint8_t* date, uint8_t present = 1,
                            uint32_t deviceId = moduleId)
{
    return Mail(0x4F02).u8(present).u16(deviceNr).u32(deviceId).u32(0).u8(mode).bytes(date, 5).u32(0x80000).u32(0x60000);
}

// The unit's request to start an update: the notification without its present byte, 26 bytes, with
// the mode fixed at 1.
std::vector<uint8_t> updateInd(uint16_t deviceNr, const uint8_t* date)
{
    return Mail(0x4F05).u16(deviceNr).u32(moduleId).u32(0).u8(1).bytes(date, 5).u32(0x80000).u32(0x60000);
}

// Adds the search pattern before enabling. No confirmation from the module is delivered
// afterwards, so the tests show that mails are handled without waiting for the handshake.
void enable(const Folder& folder)
{
    GfFwu.CmdAddPath(&GfFwu, folder.path("*.fwu").c_str());
    GfFwu.CmdEnable(&GfFwu, 1);
}
} // namespace

TEST(GfFwuMails, JudgingUnitsAgainstFiles)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, fwutest::Image>> files;
        uint8_t mode;
        uint8_t status;
        const char* selected;  // file named in the report, "" for none
    };
    // A lone matching file is offered when its build differs from the unit's, even if it is older;
    // two older files leave the unit up to date. Mode 0 gets an update even for an identical
    // build. In the case of equal files b.fwu is written first and a.fwu still wins, so creation
    // order does not decide.
    const Case cases[] = {
        { "forced mode 0 with the unit's own build", { { "a.fwu", hiImage(unitDate) } }, 0x00,
          FWU_STATUS_UPDATE_PENDING, "a.fwu" },
        { "one file, own build", { { "a.fwu", hiImage(unitDate) } }, 0x01, FWU_STATUS_UP_TO_DATE, "a.fwu" },
        { "one older file", { { "a.fwu", hiImage(older) } }, 0x01, FWU_STATUS_UPDATE_PENDING, "a.fwu" },
        { "two older files", { { "a.fwu", hiImage(older) }, { "b.fwu", hiImage(older) } }, 0x01,
          FWU_STATUS_UP_TO_DATE, "a.fwu" },
        { "two equal newer files: the first found", { { "b.fwu", hiImage(newer) }, { "a.fwu", hiImage(newer) } },
          0x01, FWU_STATUS_UPDATE_PENDING, "a.fwu" },
        { "the newest of several", { { "a.fwu", hiImage(older) }, { "b.fwu", hiImage(newer) } }, 0x01,
          FWU_STATUS_UPDATE_PENDING, "b.fwu" },
        { "no matching file", { { "a.fwu", hiImage(newer, 0x0D9A006B) } }, 0x01, FWU_STATUS_NO_FILES_MATCHING, "" },
        { "no file at all", {}, 0x01, FWU_STATUS_NO_FILES_FOUND, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Folder folder;
        // The lo half is a default Image with start and size 0 and no ranges, so only the hi half
        // has data for the unit.
        for (const auto& [name, image] : c.files)
            fwutest::writeFile(folder.path(name), fwutest::container(fwutest::Image{}, image));
        Harness h;
        enable(folder);
        // Drops what enabling itself sent and reported, so the counts below belong to the
        // notification alone.
        h.clear();
        h.deliver(notify(7, c.mode, unitDate));

        ASSERT_EQ(1u, h.sent.size());
        // The answer is primitive 0x4F03, the unit number with its low byte first, then the mode
        // asked for: 0x01 to update, 0xFF for none. A unit in mode 0 is also told 0x01.
        EXPECT_EQ((std::vector<uint8_t>{ 0x03, 0x4F, 0x07, 0x00,
                                         uint8_t(c.status == FWU_STATUS_UPDATE_PENDING ? 0x01 : 0xFF) }),
                  h.sent[0]);
        ASSERT_EQ(2u, h.reports.size());
        // A new unit is reported twice: first with unknown status, then with the verdict.
        EXPECT_EQ(FWU_STATUS_UNKNOWN, h.reports[0].status);
        EXPECT_EQ(c.status, h.reports[1].status);
        EXPECT_EQ(std::string(c.selected).empty() ? "" : folder.path(c.selected), h.reports[1].selectedFile);
        // An up-to-date unit has its file named in the report too, but the Selected line is traced
        // only when an update is pending.
        EXPECT_EQ(c.status == FWU_STATUS_UPDATE_PENDING, h.hasLine("FWU: Selected: " + folder.path(c.selected)));
        EXPECT_TRUE(GfListIsEmpty(&GfFwu.transfers));  // the judging record is gone
        FwuDevice* unit = FwuFindDevice(&GfFwu, 7);
        ASSERT_NE(nullptr, unit);
        EXPECT_STREQ("RTX4024", unit->name);
        // The path reaches the host through the report; the unit's record does not keep it after
        // judging.
        EXPECT_EQ(nullptr, unit->selectedFile);
    }
}

TEST(GfFwuMails, NotificationsWhileDisabledChangeNothing)
{
    Folder folder;
    fwutest::writeFile(folder.path("a.fwu"), fwutest::container(fwutest::Image{}, hiImage(newer)));
    Harness h;
    // The pattern is added but the engine is not enabled. The folder holds a newer build, so an
    // enabled engine would have answered.
    GfFwu.CmdAddPath(&GfFwu, folder.path("*.fwu").c_str());
    h.clear();
    h.deliver(notify(1, 0x01, unitDate));
    EXPECT_TRUE(h.sent.empty());
    EXPECT_TRUE(h.reports.empty());
    EXPECT_EQ(nullptr, FwuFindDevice(&GfFwu, 1));
}

TEST(GfFwuMails, UnitGoingAwayOrChangingIdIsReportedGone)
{
    Folder folder;
    Harness h;
    enable(folder);
    h.deliver(notify(4, 0x01, unitDate));
    h.reports.clear();
    h.deliver(notify(4, 0x01, unitDate, 1, 0x0D9A0044));  // another module on the same number
    // The old unit's departure comes first, and reports for its successor may follow, hence the
    // lower bound.
    ASSERT_GE(h.reports.size(), 1u);
    EXPECT_EQ(FWU_STATUS_NO_DEVICE, h.reports[0].status);
    ASSERT_NE(nullptr, FwuFindDevice(&GfFwu, 4));
    EXPECT_STREQ("RTX2010", FwuFindDevice(&GfFwu, 4)->name);
    h.reports.clear();
    // With present 0 the unit is reported gone once and its record is removed.
    h.deliver(notify(4, 0x01, unitDate, 0, 0x0D9A0044));
    ASSERT_EQ(1u, h.reports.size());
    EXPECT_EQ(FWU_STATUS_NO_DEVICE, h.reports[0].status);
    EXPECT_EQ(nullptr, FwuFindDevice(&GfFwu, 4));
}

TEST(GfFwuMails, RequestLimitsAndAnswers)
{
    Folder folder;
    const fwutest::Image image = hiImage(newer);
    fwutest::writeFile(folder.path("a.fwu"), fwutest::container(fwutest::Image{}, image));
    Harness h;
    enable(folder);
    h.deliver(notify(1, 0x01, unitDate));
    h.clear();
    h.deliver(updateInd(1, unitDate));
    ASSERT_EQ(1u, h.sent.size());
    // The transfer number follows the primitive (2 bytes), unit number (2) and link date (5), so
    // it starts at offset 9. Zero would mean the update was refused.
    const uint32_t ctx = fwutest::rd32(h.sent[0], 9);
    ASSERT_NE(0u, ctx);

    // Block and checksum requests share one layout. Clearing first leaves only this request's
    // answer, and the result is a copy, so it stays valid when the next request clears the
    // harness.
    auto request = [&](uint16_t primitive, uint32_t context, uint32_t address, uint32_t size) {
        h.clear();
        h.deliver(Mail(primitive).u16(1).u32(context).u32(address).u32(size));
        return h.sent;
    };
    const auto& r0 = image.ranges[0].data;

    auto block = request(0x4F07, ctx, 0x80000, 4096);
    ASSERT_EQ(1u, block.size());
    // The header takes 16 bytes: primitive 2, unit 2, transfer 4, address 4, size 4.
    EXPECT_EQ(16u + 4096, block[0].size());
    EXPECT_EQ(0x80000u, fwutest::rd32(block[0], 8));
    EXPECT_TRUE(std::equal(r0.begin(), r0.begin() + 4096, block[0].begin() + 16));
    // 4096 bytes is the largest block served. One byte more gets no answer at all, not a shortened
    // block.
    EXPECT_TRUE(request(0x4F07, ctx, 0x80000, 4097).empty());
    EXPECT_TRUE(request(0x4F07, ctx + 1, 0x80000, 16).empty());  // unknown transfer

    // In the gap: moved up to the next range; past the end: nothing.
    block = request(0x4F07, ctx, 0x85000, 0x200);
    // 0x85000 is the first address after the first range. The answer moves to 0x90000 and shrinks
    // from the 0x200 bytes asked for to the 0x100 that range holds.
    ASSERT_EQ(1u, block.size());
    EXPECT_EQ(0x90000u, fwutest::rd32(block[0], 8));
    EXPECT_EQ(0x100u, fwutest::rd32(block[0], 12));
    block = request(0x4F07, ctx, 0x90100, 0x10);
    ASSERT_EQ(1u, block.size());
    EXPECT_EQ((std::vector<uint8_t>{ 0x08, 0x4F, 1, 0 }), std::vector<uint8_t>(block[0].begin(), block[0].begin() + 4));
    // A valid request past the last range is still answered, with address and size zero and no
    // data, unlike the refused requests, which get silence.
    EXPECT_EQ(0u, fwutest::rd32(block[0], 8));
    EXPECT_EQ(0u, fwutest::rd32(block[0], 12));
    EXPECT_EQ(16u, block[0].size());

    auto crc = request(0x4F09, ctx, 0x80000, 16384);
    ASSERT_EQ(1u, crc.size());
    ASSERT_EQ(18u, crc[0].size());
    EXPECT_EQ(16384u, fwutest::rd32(crc[0], 12));
    EXPECT_EQ(fwutest::referenceCrc(r0.data(), 16384), fwutest::rd16(crc[0], 16));
    // 16384 bytes is the largest checksum span; 16385 is dropped without an answer.
    EXPECT_TRUE(request(0x4F09, ctx, 0x80000, 16385).empty());

    // Multi-checksum: cut at the gap after the first range.
    h.clear();
    // The first range ends at 0x85000. The first span covers 0x84F00 to 0x84F7F, the second is cut
    // from 0x100 to 0x80 bytes, and the third would begin in the gap, so it is left out and two
    // entries return.
    h.deliver(Mail(0x4F0D).u16(1).u32(ctx).u32(0x84F00).u8(3).u16(0x80).u16(0x100).u16(0x100));
    ASSERT_EQ(1u, h.sent.size());
    const auto& multi = h.sent[0];
    ASSERT_EQ(13u + 4 * 2, multi.size());
    EXPECT_EQ(0x84F00u, fwutest::rd32(multi, 8));
    EXPECT_EQ(2, multi[12]);
    EXPECT_EQ(0x80, fwutest::rd16(multi, 13));
    EXPECT_EQ(fwutest::referenceCrc(r0.data() + 0x4F00, 0x80), fwutest::rd16(multi, 15));
    EXPECT_EQ(0x80, fwutest::rd16(multi, 17));  // clipped at the range's end
    EXPECT_EQ(fwutest::referenceCrc(r0.data() + 0x4F80, 0x80), fwutest::rd16(multi, 19));
    h.clear();
    // 0x4001 is 16385, one over the limit. One oversized entry silences the whole mail, although
    // the first size is valid.
    h.deliver(Mail(0x4F0D).u16(1).u32(ctx).u32(0x80000).u8(2).u16(0x10).u16(0x4001));
    EXPECT_TRUE(h.sent.empty());

    // Completion ends the transfer: its number is not served any more.
    h.deliver(Mail(0x4F0B).u32(ctx));
    EXPECT_TRUE(request(0x4F07, ctx, 0x80000, 16).empty());
}

TEST(GfFwuMails, RefusedUpdateCarriesTheUnitsOwnBuild)
{
    Folder folder;  // no files at all
    Harness h;
    enable(folder);
    h.clear();
    // No notification came before, so the unit is unknown to the engine when it asks.
    h.deliver(updateInd(9, unitDate));
    ASSERT_EQ(1u, h.sent.size());
    // A refusal keeps the layout of an accepted update but has transfer number 0 and range count
    // 0, and repeats the link date the unit sent.
    std::vector<uint8_t> expected = Mail(0x4F06).u16(9).bytes(unitDate, 5).u32(0).u32(0);
    EXPECT_EQ(expected, h.sent[0]);
    EXPECT_TRUE(GfListIsEmpty(&GfFwu.transfers));
}

TEST(GfFwuMails, StatusMapping)
{
    // The engine is not enabled here, yet status mails are handled, unlike device notifications.
    Harness h;
    // Index = terminal number; RSS_SUCCESS and RSS_FAILED are not mapped.
    h.deliver(Mail(0x4F0C).u16(0xFF).u8(8).u8(RSS_SUCCESS).u8(RSS_NO_DEVICE).u8(RSS_NOT_READY).u8(RSS_PENDING)
                  .u8(RSS_BUSY).u8(RSS_NO_CAPABILITY).u8(RSS_UNKNOWN).u8(RSS_FAILED));
    const uint8_t expected[] = { FWU_STATUS_NO_DEVICE, FWU_STATUS_NO_RESPONSE, FWU_STATUS_UPDATE_PENDING,
                                 FWU_STATUS_UPDATE_IN_PROGRESS, FWU_STATUS_NO_CAPABILITY, FWU_STATUS_UNKNOWN };
    ASSERT_EQ(6u, h.reports.size());
    for (size_t i = 0; i < 6; ++i)
    {
        // Entry 0 is the unmapped success, so the first report belongs to unit 1.
        EXPECT_EQ(i + 1, h.reports[i].deviceNr);
        EXPECT_EQ(expected[i], h.reports[i].status);
    }
    // Unmapped entries, first and last in the list, leave no record behind.
    EXPECT_EQ(nullptr, FwuFindDevice(&GfFwu, 0));
    EXPECT_EQ(nullptr, FwuFindDevice(&GfFwu, 7));
    // A status mail carries no device id, so the record it creates has id 0, even for a unit whose
    // status is "no device".
    EXPECT_EQ(0u, FwuFindDevice(&GfFwu, 1)->deviceId);

    h.reports.clear();
    // A count of zero is a complete mail, and nothing is reported for it.
    h.deliver(Mail(0x4F0C).u16(0xFF).u8(0));
    EXPECT_TRUE(h.reports.empty());
}

TEST(GfFwuMails, MailsShorterThanTheirLayoutAreIgnored)
{
    Folder folder;
    fwutest::writeFile(folder.path("a.fwu"), fwutest::container(fwutest::Image{}, hiImage(newer)));
    Harness h;
    enable(folder);
    h.deliver(notify(1, 0x01, unitDate));
    h.deliver(updateInd(1, unitDate));
    const uint32_t ctx = fwutest::rd32(h.sent.back(), 9);

    // Each mail is complete, so removing one byte is the only thing wrong with it. In the two
    // mails with counted lists the cut falls inside the last entry, so the length check has to
    // include the count.
    const std::vector<std::vector<uint8_t>> whole = {
        Mail(0x4F01).u8(0),
        notify(2, 0x01, unitDate),
        updateInd(2, unitDate),
        Mail(0x4F07).u16(1).u32(ctx).u32(0x80000).u32(16),
        Mail(0x4F09).u16(1).u32(ctx).u32(0x80000).u32(16),
        Mail(0x4F0B).u32(ctx),
        Mail(0x4F0C).u16(0xFF).u8(2).u8(RSS_BUSY).u8(RSS_BUSY),
        Mail(0x4F0D).u16(1).u32(ctx).u32(0x80000).u8(2).u16(16).u16(16),
        Mail(0x4F11).u8(0).u8(1),
    };
    for (const auto& mail : whole)
    {
        std::vector<uint8_t> cut(mail.begin(), mail.end() - 1);
        SCOPED_TRACE(::testing::Message() << std::hex << fwutest::rd16(mail, 0));
        // The two confirmations send and report nothing when ignored, so the flags are compared as
        // well to show that a cut one changed no state.
        const uint8_t flags = GfFwu.flags;
        h.clear();
        h.deliver(cut);
        EXPECT_TRUE(h.sent.empty());
        EXPECT_TRUE(h.reports.empty());
        EXPECT_EQ(flags, GfFwu.flags);
        char line[64];
        // For example, the completion mail is 6 bytes whole, so its cut form is traced as 4F0B of
        // 5 bytes.
        std::snprintf(line, sizeof line, "FWU: Ignored mail %04X of %u bytes: shorter than its layout",
                      fwutest::rd16(mail, 0), unsigned(cut.size()));
        EXPECT_TRUE(h.hasLine(line));
    }
    // The transfer survived all of it.
    EXPECT_NE(nullptr, FwuFindTransfer(&GfFwu, ctx));
}

TEST(GfFwuMails, NotificationDuringATransferDoesNotSearchAgain)
{
    Folder folder;
    fwutest::writeFile(folder.path("a.fwu"), fwutest::container(fwutest::Image{}, hiImage(newer)));
    Harness h;
    enable(folder);
    h.deliver(notify(1, 0x01, unitDate));
    EXPECT_TRUE(h.hasLine("FWU: Searching " + folder.path("*.fwu")));
    // Opens a transfer for unit 1, which stays open because no completion is delivered.
    h.deliver(updateInd(1, unitDate));
    h.clear();
    h.deliver(notify(2, 0x01, unitDate));
    EXPECT_FALSE(h.hasLine("FWU: Searching " + folder.path("*.fwu")));
    // Unit 2 still gets its verdict, so judging works from the files found by the earlier search.
    EXPECT_EQ(FWU_STATUS_UPDATE_PENDING, h.reports.back().status);
}

TEST(GfFwuMails, TraceTextsOfMails)
{
    Harness h;
    GfTraceFlags.output = TRACE_MAIL_DECODED;
    struct Case
    {
        std::vector<uint8_t> mail;
        const char* text;
    };
    // Texts keep their trailing spaces and commas, since the comparison is exact. Six sizes print
    // as five and an ellipsis, unit 0xFF reads as Idle, and a block request of 8 bytes instead of
    // 16 prints a short-mail note in place of its fields. The last mail shows a name followed by
    // raw bytes in hex.
    const Case cases[] = {
        { Mail(0x4F00).u8(1).u8(3), "<font color=#008080>API_FWU_ENABLE_REQ </font>: Enable=1 Features=3=Standard,Multi-CRC," },
        { Mail(0x4F01).u8(0), "<font color=#008080>API_FWU_ENABLE_CFM </font>: Status=RSS_SUCCESS " },
        { notify(0x12, 0x11, newer),
          "<font color=#008080>API_FWU_DEVICE_NOTIFY_IND </font>: #12 Present ID=0D9A007F Offset=0 Mode=11=Main+AUX "
          "LD=20231114 10:25 Range=80000:60000 " },
        { Mail(0x4F06).u16(1).bytes(newer, 5).u32(7).u32(2).u32(0x80000).u32(0x5000).u32(0x90000).u32(0x100),
          "<font color=#008080>API_FWU_UPDATE_RES </font>: #1 Ctx=7 LD=20231114 10:25 Ranges[2]: 80000:5000, 90000:100, " },
        { Mail(0x4F0A).u16(1).u32(7).u32(0x80000).u32(0x4000).u16(0xBEEF),
          "<font color=#008080>API_FWU_GET_CRC_RES </font>: #1 Ctx=7 Adr=80000:4000 CRC=BEEF " },
        { Mail(0x4F0C).u16(0xFF).u8(2).u8(0).u8(0x12),
          "<font color=#008080>API_FWU_STATUS_IND </font>: Idle Status[2]= RSS_SUCCESS, RSS_BUSY, " },
        { Mail(0x4F0C).u16(3).u8(0), "<font color=#008080>API_FWU_STATUS_IND </font>: Busy=3 Status[0]= " },
        { Mail(0x4F0D).u16(1).u32(7).u32(0x80000).u8(6).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6),
          "<font color=#008080>API_FWU_MULTI_CRC_IND </font>: #1 Ctx=7 Adr=80000 Sizes[6]=1,2,3,4,5,..." },
        { Mail(0x4F0E).u16(1).u32(7).u32(0x80000).u8(1).u16(0x1000).u16(0xABCD),
          "<font color=#008080>API_FWU_MULTI_CRC_RES </font>: #1 Ctx=7 Adr=80000 Crcs[1]=1000:ABCD," },
        { Mail(0x4F11).u8(1).u8(1),
          "<font color=#008080>API_FWU_SET_FEATURES_CFM </font>Status=1=RSS_NOT_SUPPORTED ApiFwuFeature=0x1 " },
        { Mail(0x4F07).u16(1).u32(7), "<font color=#008080>API_FWU_GET_BLOCK_IND </font>: <short mail of 8 bytes> " },
        { Mail(0x4F12), "<font color=#008080>API_FWU_GET_FEATURES_REQ </font>" },
        { Mail(0x4003).u8(0xAB), "<font color=#008080>API_FP_GET_FW_VERSION_CFM </font>AB " },
    };
    for (const Case& c : cases)
    {
        h.lines.clear();
        // Calls the decoder directly instead of delivering the mail, so no handler runs and
        // exactly one line is expected.
        GfTraceMail(1, 2, c.mail.data(), static_cast<uint16_t>(c.mail.size()), GF_MAIL_RECEIVED);
        ASSERT_EQ(1u, h.lines.size());
        EXPECT_EQ(c.text, h.lines[0]);
    }
}

TEST(GfFwuMails, ApiTraceTables)
{
    EXPECT_EQ(240u, GfApiTrace.nameCount);
    // Strictly rising primitives also rule out duplicates.
    for (uint32_t i = 1; i < GfApiTrace.nameCount; ++i)
        EXPECT_LT(GfApiTrace.names[i - 1].primitive, GfApiTrace.names[i].primitive);
    EXPECT_STREQ("API_FWU_SET_FEATURES_REQ", GfApiTraceName(0x4F10));
    EXPECT_STREQ("RTX_EAP_TARGET_RESET_IND", GfApiTraceName(0xF0F4));
    EXPECT_STREQ("RTX_EAP_TEST_CONNECTION_PING_PONG_IND", GfApiTraceName(0xFF00));
    // 0x4F0F lies between two named primitives, so a lookup must match exactly and not return a
    // neighbour.
    EXPECT_EQ(nullptr, GfApiTraceName(0x4F0F));
    ASSERT_EQ(1u, GfApiTrace.rangeCount);
    EXPECT_EQ(0x4000, GfApiTrace.ranges[0].first);
    EXPECT_EQ(0x6FFF, GfApiTrace.ranges[0].last);

    // The mail table, in its order.
    const uint16_t order[] = { 0x4F01, 0x4F02, 0x4F05, 0x4F07, 0x4F09, 0x4F0B, 0x4F0C, 0x4F0D, 0x4F11, 0xF0F4 };
    const GfMailHandlerEntry* table = GfFwu.component.mailTable;
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(order[i], table[i].primitive);
    // The entry after the ten handlers has a null handler and ends the table.
    EXPECT_EQ(nullptr, table[10].handler);
}
