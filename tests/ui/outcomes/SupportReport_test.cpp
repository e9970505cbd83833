// The report for support: what it holds, how large it may grow, and what it
// must never carry (the environment, the home folder, the user's names).
#include "ui/outcomes/SupportReport.h"

#include "platform/UserDirs.h"
#include "support/TestSystem.h"

#include <gtest/gtest.h>

namespace
{
// Each test works in a private folder of its own, which holds the history, the trace and the
// written report. HOME is read before a test may replace it and put back afterwards, because the
// environment belongs to the whole process and would reach the tests that follow.
class SupportReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random number keeps runs at the same time, or remains of an earlier one, from
        // sharing a folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("varnok-report-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (platform::ensurePrivateDirectory (folder.getFullPathName().toStdString()));
        testsupport::getEnvironment ("HOME", savedHome);
    }
    void TearDown() override
    {
        // HOME is put back before the folder is deleted, since a test may have pointed it to a
        // place inside that folder.
        testsupport::setEnvironment ("HOME", savedHome.empty() ? nullptr : savedHome.c_str());
        testsupport::setEnvironment ("VARNOK_PLANTED_SECRET", nullptr);
        folder.deleteRecursively();
    }

    // The number becomes a device name of fixed width, so 5 gives DEV005 and can be searched for
    // in the report. The start is the same in every record, so only the order of appending tells
    // which one is newer.
    history::Record record (int n, const juce::String& reason = "refused to erase page 5")
    {
        history::Record r;
        r.start = "2026-12-15T01:00:00.000+00:00";
        r.product = "Brisko";
        r.device = "DEV" + juce::String (n).paddedLeft ('0', 3);
        r.outcome = "failed";
        r.reason = reason;
        return r;
    }

    juce::File writeTrace (const juce::String& text)
    {
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns one.
        const auto trace = folder.getChildFile ("GfTrace.html");
        EXPECT_TRUE (trace.replaceWithText (text));
        return trace;
    }

    std::string folderPath() const { return folder.getFullPathName().toStdString(); }

    juce::File folder;
    std::string savedHome;
};
} // namespace

TEST_F (SupportReport, HoldsEveryPartNewestUpdatesFirst)
{
    history::Store store (folderPath());
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE (store.append (record (i)));
    // The line goes into the history file past the store, as damage would. It is counted but takes
    // no place among the records shown: DEV005 is still expected below.
    ASSERT_TRUE (platform::appendToPrivateFile (folderPath(), history::Store::fileName, "not a record\n"));
    const auto trace = writeTrace ("<html>\n<pre>01:02:03:004: Erase page 5 - NAK</pre>\n<pre>01:02:03:005: Erase failed</pre>\n");

    support::ReportParts parts;
    parts.from = "window";
    parts.attached = "Brisko  SIM0002  application  1.0.9\n";
    parts.carried = "Brisko  1.1.0  23552 bytes\n";
    const auto report = support::buildReport (parts, store, trace);

    EXPECT_TRUE (report.startsWith ("Varnok Firmware Updater: report for support\n"));
    EXPECT_TRUE (report.contains (juce::String ("Program: ") + VARNOK_APP_VERSION + " ("));
    EXPECT_TRUE (report.contains ("System: " + juce::SystemStats::getOperatingSystemName()));
#if defined(__linux__)
    EXPECT_TRUE (report.contains (" (") && report.contains ("kernel ")) << "the distribution and the kernel release";
#endif
    EXPECT_TRUE (report.contains ("from the window"));
    EXPECT_TRUE (report.contains ("== Attached products ==\nBrisko  SIM0002  application  1.0.9\n"));
    EXPECT_TRUE (report.contains ("== Carried firmware ==\nBrisko  1.1.0  23552 bytes\n"));
    EXPECT_TRUE (report.contains ("01:02:03:005: Erase failed"));
    EXPECT_FALSE (report.contains ("<pre>")) << "the trace's lines without their markup";
    EXPECT_TRUE (report.contains ("(1 damaged line skipped)"));

    // The last 20 records, newest first.
    EXPECT_TRUE (report.contains ("DEV024"));
    // Of the records 0 to 24 the last 20 are 5 to 24, so DEV005 is the oldest one shown and DEV004
    // the first left out.
    EXPECT_TRUE (report.contains ("DEV005"));
    EXPECT_FALSE (report.contains ("DEV004"));
    EXPECT_LT (report.indexOf ("DEV024"), report.indexOf ("DEV005"));

    // Without a trace file or a history the report still says so.
    const auto bare = support::buildReport (parts, history::Store (""), juce::File());
    EXPECT_TRUE (bare.contains ("== Last updates, newest first ==\n(none)\n"));
    EXPECT_TRUE (bare.contains ("(no trace file)"));
}

TEST_F (SupportReport, StaysWithinItsBoundsWhateverItIsGiven)
{
    // Every part is given far more than a report should hold: each reason has 12 x 1000 = 12,000
    // characters, the attached products come to 1,100,000 bytes and the carried firmware to
    // 800,000.
    history::Store store (folderPath());
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (store.append (record (i, juce::String::repeatedString ("long reason ", 1000))));
    juce::MemoryOutputStream huge;
    // Each line holds a character of two bytes and one of three, so a cut at a byte count can fall
    // inside a character; the check for valid UTF-8 at the end would then fail.
    for (int i = 0; i < 20000; ++i)
        huge << "<pre>01:02:03:004: line " << i << " \xc3\xa9\xe2\x82\xac</pre>\n";
    const auto trace = writeTrace (huge.toUTF8());

    support::ReportParts parts;
    parts.from = "command line";
    parts.attached = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("Brisko \xe2\x82\xac ")), 100000);
    parts.carried = juce::String::repeatedString ("carried ", 100000);
    const auto report = support::buildReport (parts, store, trace);

    // The limit is in bytes, not characters: a euro sign counts as three.
    EXPECT_LE ((int) report.getNumBytesAsUTF8(), support::reportLimit);
    EXPECT_TRUE (report.contains ("line 19999")) << "the end of the trace is kept";
    EXPECT_FALSE (report.contains ("line 0 ")) << "its start is not";
    EXPECT_TRUE (report.contains ("[... earlier lines left out]"));
    // The oversized parts must not push out the heading of the trace.
    EXPECT_TRUE (report.contains ("== End of the last trace =="));
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (report.toRawUTF8(), (int) report.getNumBytesAsUTF8()));
}

TEST_F (SupportReport, CarriesNoEnvironmentNoHomeFolderNoUserName)
{
#if JUCE_WINDOWS
    // The profile folder is the system's to say: the real one stands in for
    // a planted one, and its paths come in every form the program writes.
    const auto homePath = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    ASSERT_GE (homePath.length(), 3);
    const juce::String slash ("\\");
#else
    // A home folder nobody could mistake.
    const auto home = folder.getChildFile ("home-of-planted-user-Zq7x");
    ASSERT_TRUE (home.createDirectory());
    testsupport::setEnvironment ("HOME", home.getFullPathName().toRawUTF8());
    const auto homePath = home.getFullPathName();
    const juce::String slash ("/");
#endif
    // And an environment value as plain.
    testsupport::setEnvironment ("VARNOK_PLANTED_SECRET", "planted-secret-K4w9");

    history::Store store (folderPath());
    auto r = record (1);
    // The home path is planted in three places, the history, the trace and the attached products,
    // because each reaches the report on its own way and has to be cleaned there.
    r.device = homePath + slash + "odd" + slash + "device" + slash + "path";
    ASSERT_TRUE (store.append (r));
    const auto trace = writeTrace ("<pre>01:00:00:000: image folder " + homePath.replaceCharacter ('\\', '/')
                                   + "/.cache/varnok-fwu-1</pre>\n");

    support::ReportParts parts;
    parts.from = "window";
    parts.attached = "Brisko  " + homePath + slash + "dev" + slash + "hidraw0\n";
    const auto report = support::buildReport (parts, store, trace);

    EXPECT_FALSE (report.contains ("planted-secret-K4w9"));
    EXPECT_FALSE (report.contains ("VARNOK_PLANTED_SECRET"));
    // With backslashes the home path has three spellings: as it is, with forward slashes as in the
    // trace, and doubled as in JSON. With forward slashes all three are the same.
    for (const auto& form : { homePath, homePath.replaceCharacter ('\\', '/'), homePath.replace ("\\", "\\\\") })
        EXPECT_FALSE (report.containsIgnoreCase (form)) << form << "\n" << report;
    EXPECT_FALSE (report.contains ("home-of-planted-user-Zq7x"));
    // The history's line is JSON, where a backslash is doubled.
    const auto jsonSlash = slash == "/" ? slash : slash + slash;
    EXPECT_TRUE (report.contains ("~" + jsonSlash + "odd" + jsonSlash + "device" + jsonSlash + "path"))
        << "the path is told relative to the home folder\n" << report;
    // Only the home part is replaced by "~"; the rest of the path stays, so the report still tells
    // which device was meant.
    EXPECT_TRUE (report.contains ("~" + slash + "dev" + slash + "hidraw0"));
    EXPECT_TRUE (report.contains ("~/.cache/varnok-fwu-1"));

    const auto logon = juce::SystemStats::getLogonName();
    // A shorter name could be part of the test sentence itself: with a user called "at" the text
    // would still contain the name after it had been taken out. The computer's name has the same
    // bound.
    if (logon.length() >= 3)
    {
        EXPECT_FALSE (support::withoutPrivateNames ("by " + logon + " at").contains (logon));
    }
    const auto computer = juce::SystemStats::getComputerName();
    if (computer.length() >= 3)
    {
        EXPECT_FALSE (support::withoutPrivateNames ("on " + computer + ".").contains (computer));
    }
}

TEST_F (SupportReport, IsWrittenToTheFileItIsGivenAndSaysWhyNot)
{
    // juce::Time counts months from 0, so month 11 becomes 12 in the file name.
    const auto target = folder.getChildFile (support::defaultReportName (juce::Time (2026, 11, 15, 9, 30)));
    EXPECT_EQ (target.getFileName(), "varnok-report-2026-12-15.txt");
    ASSERT_TRUE (target.replaceWithText ("an older and much longer text that must not survive at the end"));

    juce::String why;
    ASSERT_TRUE (support::writeReport (target, "short\n", why)) << why;
    EXPECT_EQ (target.loadFileAsString(), "short\n");

    // The parent folder does not exist, and writeReport must fail with a reason rather than report
    // success.
    EXPECT_FALSE (support::writeReport (folder.getChildFile ("no-such-folder").getChildFile ("r.txt"), "x", why));
    EXPECT_TRUE (why.isNotEmpty());
}
