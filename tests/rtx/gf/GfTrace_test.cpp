// Trace lines byte for byte, mail lines raw and decoded, and the HTML trace
// file with its header, rotation and closing lines.
#include "GfTestSupport.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace gftest;

namespace
{
using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// No test of this fixture calls GfInitialize, so the line writers are checked without a started
// framework.
class GfTraceTest : public GfTest
{
};

TEST_F(GfTraceTest, InfoLineIsStampAndTextWithOneWrite)
{
    // The microseconds 678901 are cut to 678 ms, not rounded to 679. The LL suffix is needed
    // because 47045 seconds in microseconds do not fit in 32 bits.
    clock.setWallMicros((13 * 3600 + 4 * 60 + 5) * 1000000LL + 678901);
    GfTraceInfo("Starting %s.", "GfFwu");
    EXPECT_EQ(output(), (Strings{ "13:04:05:678: Starting GfFwu.\n" }));
}

TEST_F(GfTraceTest, InfoLineWithHtmlEchoIsWrittenTwice)
{
    GfTraceFlags.output = TRACE_HTML_ECHO;
    GfTraceInfo("x=%d", 5);
    // The echo is a second write of the same text, wrapped in tags that end before the line break;
    // the plain line comes first.
    EXPECT_EQ(output(), (Strings{ "00:00:00:000: x=5\n", "<pre>00:00:00:000: x=5</pre>\n" }));
}

TEST_F(GfTraceTest, DebugLineCarriesItsHtmlTags)
{
    GfTraceDebug("FWU: CmdEnable %X", 1);
    EXPECT_EQ(output(), (Strings{ "<pre>00:00:00:000: FWU: CmdEnable 1</pre>\n" }));
}

TEST_F(GfTraceTest, ClassBitsGateInfoAndDebug)
{
    // The complement is promoted to int, hence the cast back to the width of the field. It leaves
    // every class on except the one named.
    GfTraceFlags.classes = static_cast<std::uint8_t>(~TRACE_INFO);
    GfTraceInfo("info");
    EXPECT_TRUE(output().empty());
    // This is an assignment, not a further mask, so the info class is on again and the last info
    // line below gets through.
    GfTraceFlags.classes = static_cast<std::uint8_t>(~TRACE_DEBUG);
    GfTraceDebug("debug");
    GfTraceMail(2, 1, Bytes{ 0, 0x4F }.data(), 2, GF_MAIL_SENT);
    EXPECT_TRUE(output().empty());
    GfTraceInfo("info");
    EXPECT_EQ(output().size(), 1u);
}

TEST_F(GfTraceTest, HexLineHasNoStamp)
{
    const Bytes bytes = { 0x01, 0xAB, 0xEE };
    GfTraceHex(bytes.data(), bytes.size());
    // Every byte takes two digits and a space, the last one included, so a blank stands before the
    // closing tag.
    EXPECT_EQ(output(), (Strings{ "<pre>01 AB EE </pre>\n" }));
}

TEST_F(GfTraceTest, DeltaTimeShowsTheGapSinceThePreviousLine)
{
    // The gap keeps microseconds while the stamp is cut to milliseconds: 1500 us shows as 001 and
    // as 1.500ms. At 9999999 us the field is full, and from 10000000 a fixed text of the same
    // width replaces the number.
    GfTraceFlags.stamp = TRACE_DELTA_TIME;
    const struct
    {
        std::int64_t gapMicros;
        const char* shown;
    } cases[] = {
        { 1500, "00:00:00:001[   1.500ms]: b\n" },
        { 0, "00:00:00:000[   0.000ms]: b\n" },
        { 9999999, "00:00:09:999[9999.999ms]: b\n" },
        { 10000000, "00:00:10:000[  >10000ms]: b\n" },
    };
    for (const auto& c : cases)
    {
        // Each case first writes a line at time 0, so the gap is counted from there and not from
        // the previous case. That line is then cleared from the output.
        clock.setWallMicros(0);
        GfTraceInfo("a");
        clock.setWallMicros(c.gapMicros);
        output().clear();
        GfTraceInfo("b");
        EXPECT_EQ(output(), (Strings{ c.shown })) << c.gapMicros;
    }
}

TEST_F(GfTraceTest, LongLinesAreCutAndStillEndTheirHtml)
{
    // The four calls give five lines, since the echo doubles the info line: debug, plain info,
    // info echo, raw mail and hex. Only the one at index 1 is without tags. 2000 mail bytes need
    // 6000 characters, so they too must be cut.
    GfTraceFlags.output = TRACE_HTML_ECHO | TRACE_MAIL_RAW;
    const std::string longText(5000, 'x');
    GfTraceDebug("%s", longText.c_str());
    GfTraceInfo("%s", longText.c_str());
    Bytes bigMail(2000, 0x5A);
    GfTraceMail(2, 1, bigMail.data(), static_cast<std::uint16_t>(bigMail.size()), GF_MAIL_RECEIVED);
    GfTraceHex(bigMail.data(), bigMail.size());

    ASSERT_EQ(output().size(), 5u);
    for (std::size_t i = 0; i < output().size(); ++i)
    {
        const std::string& line = output()[i];
        EXPECT_LE(line.size(), GF_TRACE_LINE_SIZE) << i;
        EXPECT_GT(line.size(), 4000u) << i;
        const bool plainInfo = i == 1;
        const std::string ending = plainInfo ? "xxx\n" : "</pre>\n";
        // Room for the closing tag has to be kept back before the text is cut, or a long line
        // would leave its pre element open in the HTML file.
        EXPECT_EQ(line.substr(line.size() - ending.size()), ending) << i;
    }
    // Hex lines stop before 4086 characters: whole bytes only.
    const std::string& hex = output()[4];
    // After 1360 bytes the line has 5 + 4080 = 4085 characters, still below 4086, so one more byte
    // is added and the text ends at 4088. The closing tag and line break add 7, which gives 4095.
    EXPECT_EQ(hex.size(), 5 + 1361 * 3 + 7u);
}

// ---------------------------------------------------------------------------
// Mail lines

const GfPrimitiveName apiNames[] = {
    { 0x4F00, "API_FWU_ENABLE_REQ" },
    { 0x4F01, "API_FWU_ENABLE_CFM" },
    { 0x4F02, "" },
    { 0x4F0C, "API_FWU_STATUS_IND" },
};
// Primitives outside this range, such as 0x7000 and 0xF067 in the cases below, do not reach the
// formatter and keep the black default colour.
const GfPrimitiveRange apiRange[] = { { 0x4000, 0x6FFF } };

// Shows the three answers a formatter can give: RSS_SUCCESS with text of its own, RSS_CANCELLED to
// drop the decoded line, and RSS_NOT_FOUND to leave the bytes to the hex display. The colour is
// set before any of them, so it also applies to mails that are named but not decoded.
RsStatusType fwuFormatter(GfClassDescriptor*, char* text, std::size_t room, std::uint32_t* colour, std::uint8_t,
                          std::uint8_t, const std::uint8_t* mail, std::uint16_t length, std::uint8_t)
{
    *colour = 0x008080;
    // The primitive is stored low byte first: 0x01, 0x4F reads as 0x4F01.
    const unsigned primitive = mail[0] | (mail[1] << 8);
    // The length is checked before mail[2] is read, because a mail may consist of the primitive
    // alone.
    if (primitive == 0x4F01 && length >= 3)
    {
        GfTextAppend(text, room, 0, ": Status=%s ", GfStatusName(mail[2]));
        return RSS_SUCCESS;
    }
    if (primitive == 0x4F0C)
        return RSS_CANCELLED;
    return RSS_NOT_FOUND;
}

// One mail and the exact lines it should give; an empty list means that nothing may be written.
struct MailCase
{
    const char* name;
    Bytes mail;
    std::uint8_t direction;
    Strings lines;
};
// GoogleTest finds this overload through the argument's type and prints the case name instead of a
// dump of the object's bytes.
void PrintTo(const MailCase& c, std::ostream* os) { *os << c.name; }


class GfMailLineTest : public GfTest, public ::testing::WithParamInterface<MailCase>
{
protected:
    void SetUp() override
    {
        GfTest::SetUp();
        // The record must be in the registry before GfInitialize, which takes the classes from
        // there. Lines written during the start are cleared afterwards.
        api = trace("Api", 4, &fwuFormatter, apiRange, 1, apiNames, 4);
        useRegistry({ &api->common });
        GfInitialize();
        output().clear();
    }
    GfTraceClass* api = nullptr;
};

TEST_P(GfMailLineTest, DecodedLine)
{
    const MailCase& c = GetParam();
    GfTraceFlags.output = TRACE_MAIL_DECODED;
    GfTraceMail(2, 1, c.mail.data(), static_cast<std::uint16_t>(c.mail.size()), c.direction);
    EXPECT_EQ(output(), c.lines);
}

// The hex part starts after the two primitive bytes. A listed primitive with an empty name shows
// its number, as an unlisted one does, but in the formatter's colour. One byte is too short for a
// primitive and gives no line. The lambda turns the case names into test names, so they must be
// unique and without blanks.
INSTANTIATE_TEST_SUITE_P(
    Mails, GfMailLineTest,
    ::testing::Values(
        MailCase{ "decodedByFormatter", { 0x01, 0x4F, 0x00 }, GF_MAIL_RECEIVED,
                  { "<pre>00:00:00:000: <font color=#008080>API_FWU_ENABLE_CFM </font>: Status=RSS_SUCCESS </pre>\n" } },
        MailCase{ "namedButNotDecoded", { 0x00, 0x4F, 0x01, 0x00 }, GF_MAIL_SENT,
                  { "<pre>00:00:00:000: <font color=#008080>API_FWU_ENABLE_REQ </font>01 00 </pre>\n" } },
        MailCase{ "emptyNameShowsHex", { 0x02, 0x4F, 0x7F }, GF_MAIL_RECEIVED,
                  { "<pre>00:00:00:000: <font color=#008080>4F02 </font>7F </pre>\n" } },
        MailCase{ "unknownIsBlackHex", { 0x00, 0x70, 0x01, 0x02 }, GF_MAIL_RECEIVED,
                  { "<pre>00:00:00:000: <font color=#000000>7000 </font>01 02 </pre>\n" } },
        MailCase{ "primitiveOnly", { 0x67, 0xF0 }, GF_MAIL_RECEIVED,
                  { "<pre>00:00:00:000: <font color=#000000>F067 </font></pre>\n" } },
        MailCase{ "suppressed", { 0x0C, 0x4F, 0xFF, 0x00 }, GF_MAIL_RECEIVED, {} },
        MailCase{ "tooShortForAPrimitive", { 0x0C }, GF_MAIL_RECEIVED, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GfMailLineTest, RawLineShowsEveryByteWithItsDirection)
{
    GfTraceFlags.output = TRACE_MAIL_RAW;
    const Bytes mail = { 0x01, 0x4F };
    GfTraceMail(2, 1, mail.data(), 2, GF_MAIL_SENT);
    GfTraceMail(0, 2, mail.data(), 2, GF_MAIL_RECEIVED);
    // A raw line includes the primitive bytes in the order they are stored, and only the direction
    // argument chooses between TX and RX.
    EXPECT_EQ(output(), (Strings{ "<pre>00:00:00:000: TX: 01 4F </pre>\n", "<pre>00:00:00:000: RX: 01 4F </pre>\n" }));
}

TEST_F(GfMailLineTest, WithRawLinesTheDecodedLineLeavesTheBytesOut)
{
    GfTraceFlags.output = TRACE_MAIL_RAW | TRACE_MAIL_DECODED;
    const Bytes mail = { 0x00, 0x70, 0x01 };
    GfTraceMail(2, 1, mail.data(), 3, GF_MAIL_SENT);
    // The raw line already shows the payload byte 01, so the decoded line ends after the primitive
    // instead of repeating it.
    EXPECT_EQ(output(), (Strings{ "<pre>00:00:00:000: TX: 00 70 01 </pre>\n",
                                  "<pre>00:00:00:000: <font color=#000000>7000 </font></pre>\n" }));
}

TEST_F(GfMailLineTest, SuppressedDecodedLineKeepsTheRawLine)
{
    GfTraceFlags.output = TRACE_MAIL_RAW | TRACE_MAIL_DECODED;
    const Bytes mail = { 0x0C, 0x4F, 0xFF };
    GfTraceMail(0, 2, mail.data(), 3, GF_MAIL_RECEIVED);
    // RSS_CANCELLED from the formatter removes only the decoded line; the raw one does not depend
    // on any formatter.
    EXPECT_EQ(output(), (Strings{ "<pre>00:00:00:000: RX: 0C 4F FF </pre>\n" }));
}

// Declines every mail but sets a colour first, which shows whether a later formatter can still
// replace it.
RsStatusType notMine(GfClassDescriptor*, char*, std::size_t, std::uint32_t* colour, std::uint8_t, std::uint8_t,
                     const std::uint8_t*, std::uint16_t, std::uint8_t)
{
    *colour = 0x112233;
    return RSS_NOT_FOUND;
}
// Uses every byte it is offered, room - 1 characters and the terminator, so the framework must
// have held back space for the end of the line beforehand.
RsStatusType fillsItsRoom(GfClassDescriptor*, char* text, std::size_t room, std::uint32_t*, std::uint8_t,
                          std::uint8_t, const std::uint8_t*, std::uint16_t, std::uint8_t)
{
    std::memset(text, 'y', room - 1);
    text[room - 1] = '\0';
    return RSS_SUCCESS;
}
// 0x4F01 is also in apiNames under another name, so the printed name tells which table was asked
// first.
const GfPrimitiveName otherNames[] = { { 0x4F01, "OTHER_NAME" }, { 0x7000, "SEVEN" } };

TEST_F(GfMailLineTest, FirstTableWithTheNameDecidesAndUnhandledMailsGoOnToTheNextFormatter)
{
    // SetUp has already started the framework with Api alone. It is shut down before the registry
    // is exchanged and started again with the new one.
    GfShutdown();
    // This record stands second in the registry but has order 1 against 4 for Api, so it is asked
    // first.
    auto* first = trace("First", 1, &notMine, apiRange, 1, otherNames, 2);
    useRegistry({ &api->common, &first->common });
    GfInitialize();
    output().clear();
    GfTraceFlags.output = TRACE_MAIL_DECODED;

    const Bytes mail = { 0x01, 0x4F, 0x08 };
    GfTraceMail(0, 2, mail.data(), 3, GF_MAIL_RECEIVED);
    // The name comes from First, while the colour and text come from Api: notMine returned
    // RSS_NOT_FOUND, so the mail went on, and the next formatter overwrote 0x112233. Status byte
    // 0x08 becomes RSS_NO_MEMORY.
    EXPECT_EQ(output(), (Strings{ "<pre>00:00:00:000: <font color=#008080>OTHER_NAME </font>: Status=RSS_NO_MEMORY </pre>\n" }));
}

TEST_F(GfMailLineTest, FormatterThatFillsItsRoomKeepsTheLineWithinItsBuffer)
{
    GfShutdown();
    auto* greedy = trace("Greedy", 1, &fillsItsRoom, apiRange, 1, nullptr, 0);
    useRegistry({ &greedy->common });
    GfInitialize();
    output().clear();
    GfTraceFlags.output = TRACE_MAIL_DECODED;

    const Bytes mail = { 0x01, 0x4F };
    GfTraceMail(0, 2, mail.data(), 2, GF_MAIL_RECEIVED);
    ASSERT_EQ(output().size(), 1u);
    EXPECT_LE(output()[0].size(), GF_TRACE_LINE_SIZE);
    // The last 11 characters are four from the formatter and the 7 of the closing tag with its
    // line break.
    EXPECT_EQ(output()[0].substr(output()[0].size() - 11), "yyyy</pre>\n");
}

TEST(GfTextAppend, CutsAtTheRoomAndKeepsATerminator)
{
    char text[8];
    std::size_t used = GfTextAppend(text, sizeof text, 0, "%s", "abc");
    EXPECT_EQ(used, 3u);
    used = GfTextAppend(text, sizeof text, used, "%d", 123456);
    // Of "123456" only four digits fit, since 3 + 4 = 7 leaves one byte for the terminator. The
    // result is the length really used, not the length wanted as with snprintf, so it can be
    // passed on as the next offset.
    EXPECT_EQ(used, 7u);
    EXPECT_STREQ(text, "abc1234");
    // With the buffer full, a further append changes nothing and returns the same length.
    EXPECT_EQ(GfTextAppend(text, sizeof text, used, "more"), 7u);
    EXPECT_STREQ(text, "abc1234");
}

// ---------------------------------------------------------------------------
// Trace file

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode keeps line breaks as they are stored, so comparisons are byte for byte. A
    // missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The date and time are those of wall clock 0 in UTC, where the fixture's clock starts. The blank
// after the closing style tag is part of the expected bytes.
const std::string kHeader = "<html>\n<head>\n<style> pre { margin-top: 0em; margin-bottom: 0em; } </style> \n"
                            "</head>\n<h2>\n### 19700101 00:00:00: GfTrace v2.18 started ###\n</h2>\n"
                            "<body bgcolor=white>\n";
const std::string kClosing = "</body>\n</html>\n";

class GfTraceFileTest : public GfTest
{
protected:
    void SetUp() override
    {
        // The base class resets the trace flags, so it must run before TRACE_FILE is set below.
        GfTest::SetUp();
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder = std::filesystem::path(::testing::TempDir())
                 / ("gftrace-" + std::to_string(testsupport::currentProcessId()) + "-"
                    + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        GfTraceSetFileDirectory(folder.string().c_str());
        GfTraceFlags.output = TRACE_FILE;
    }
    void TearDown() override
    {
        // Shutdown closes the trace file, so it comes before the folder is removed; Windows would
        // normally refuse to delete a file that is still open.
        GfTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path current() const { return folder / "GfTrace.html"; }
    std::filesystem::path previous() const { return folder / "GfTrace.old.html"; }

    std::filesystem::path folder;
};

TEST_F(GfTraceFileTest, FileNamesAreInTheChosenFolder)
{
    // Compared as paths: Windows takes either separator.
    EXPECT_EQ(std::filesystem::path(GfTraceCurrentFilePath()), current());
    EXPECT_EQ(std::filesystem::path(GfTracePreviousFilePath()), previous());
}

TEST_F(GfTraceFileTest, FirstLineWritesTheHeaderAndShutdownTheClosingLines)
{
    GfInitialize();
    GfTraceDebug("one");
    GfTraceInfo("info lines reach the file only with the HTML echo");
    // The flag is added with |= so that TRACE_FILE stays set. From here on info lines have a
    // tagged copy, and that copy is what goes to the file.
    GfTraceFlags.output |= TRACE_HTML_ECHO;
    GfTraceInfo("two");
    GfShutdown();
    EXPECT_EQ(readFile(current()), kHeader + "<pre>00:00:00:000: one</pre>\n<pre>00:00:00:000: two</pre>\n" + kClosing);
}

TEST_F(GfTraceFileTest, WithoutTheFileFlagNothingIsWritten)
{
    GfTraceFlags.output = 0;
    GfTraceDebug("one");
    GfTraceClose();
    EXPECT_FALSE(std::filesystem::exists(current()));
}

TEST_F(GfTraceFileTest, FileIsClosedPastTheLimitAndRotatedByTheNextLine)
{
    GfTraceMaxFileSize = 300;
    const std::string line = "<pre>00:00:00:000: " + std::string(30, 'a') + "</pre>\n";
    // Header and two lines stay within 300 bytes; the third line passes them.
    ASSERT_LE(kHeader.size() + 2 * line.size(), 300u);
    ASSERT_GT(kHeader.size() + 3 * line.size(), 300u);
    for (int i = 0; i < 3; ++i)
        GfTraceDebug("%s", std::string(30, 'a').c_str());
    // The line that passes the limit is still written whole, followed by the closing lines. The
    // rename waits for the next line, so no previous file exists yet.
    const std::string firstFile = kHeader + line + line + line + kClosing;
    EXPECT_EQ(readFile(current()), firstFile);
    EXPECT_FALSE(std::filesystem::exists(previous()));

    // An hour later, so that the header of the second file can be told from the first.
    clock.setWallMicros(3600LL * 1000000);
    GfTraceDebug("next");
    EXPECT_EQ(readFile(previous()), firstFile);
    GfTraceClose();
    std::string secondHeader = kHeader;
    // The search text includes the program name to hit the time in the heading, and only its first
    // 8 characters, the time itself, are replaced.
    secondHeader.replace(secondHeader.find("00:00:00: GfTrace"), 8, "01:00:00");
    EXPECT_EQ(readFile(current()), secondHeader + "<pre>01:00:00:000: next</pre>\n" + kClosing);
}

TEST_F(GfTraceFileTest, RotationReplacesTheEarlierPreviousFile)
{
    {
        // Each stream is a temporary that closes at the end of its statement, so both files are
        // complete before the trace opens one. 70000 bytes exceed the fixture's limit of 65536, so
        // the first line already rotates and "older" is lost.
        std::ofstream(previous()) << "older";
        std::ofstream(current()) << std::string(70000, 'z');
    }
    GfTraceDebug("fresh");
    GfTraceClose();
    EXPECT_EQ(readFile(previous()), std::string(70000, 'z'));
    EXPECT_EQ(readFile(current()), kHeader + "<pre>00:00:00:000: fresh</pre>\n" + kClosing);
}

TEST_F(GfTraceFileTest, ExistingFileBelowTheLimitIsAppendedWithANewHeader)
{
    std::ofstream(current(), std::ios::binary) << "earlier run\n";
    GfTraceDebug("again");
    GfTraceClose();
    // The header is written whenever the file is opened, not only when it is new, so each run
    // marks its own start within an appended file.
    EXPECT_EQ(readFile(current()), "earlier run\n" + kHeader + "<pre>00:00:00:000: again</pre>\n" + kClosing);
}

TEST_F(GfTraceFileTest, FileThatCannotBeOpenedCostsOnlyTheLine)
{
    std::filesystem::remove_all(folder);
    GfTraceDebug("lost");
    // The line still reaches the output although the file could not be opened. The failure is not
    // remembered either: the next line tries again and succeeds once the folder is back.
    EXPECT_EQ(output().size(), 1u);
    std::filesystem::create_directories(folder);
    GfTraceDebug("kept");
    GfTraceClose();
    EXPECT_EQ(readFile(current()), kHeader + "<pre>00:00:00:000: kept</pre>\n" + kClosing);
}

TEST_F(GfTraceFileTest, LinksPlantedInTheFolderLeadNoWriteElsewhere)
{
    // As in a state folder under somebody else's home, for a program run as
    // root: the trace files and the folder itself may be replaced by links.
    const auto victim = folder.parent_path() / (folder.filename().string() + "-victim");
    { std::ofstream(victim) << "keep"; }
    // With an error code instead of an exception, a system where this user may not create links
    // skips the test rather than failing it.
    std::error_code linkError;
    std::filesystem::create_symlink(victim, current(), linkError);
    if (linkError)
        GTEST_SKIP() << "this user may not make links here: " << linkError.message();
    GfTraceDebug("line");
    GfTraceClose();
    // Following the link would have appended a header and a line here; the unchanged content shows
    // that it was not followed.
    EXPECT_EQ(readFile(victim), "keep");

    std::filesystem::remove(current());
    const auto real = folder.parent_path() / (folder.filename().string() + "-real");
    // The folder moves aside and a link takes its place, so the configured path now leads through
    // a link. No trace file may appear at its target.
    std::filesystem::rename(folder, real);
    std::filesystem::create_directory_symlink(real, folder);
    GfTraceDebug("line");
    GfTraceClose();
    EXPECT_FALSE(std::filesystem::exists(real / "GfTrace.html"));

    // This deletes only the link, not its target. The target and the victim lie beside the folder,
    // where TearDown does not clean up, so they are removed here.
    std::filesystem::remove(folder);
    std::filesystem::remove_all(real);
    std::filesystem::remove(victim);
}

} // namespace
