// The update history: its records as lines, the file in the private state
// folder, what survives damage, links, unwritable folders, the cap, and
// appends from two programs at once.
#include "ui/outcomes/UpdateHistory.h"

#include "platform/UserDirs.h"
#include "support/TestSystem.h"

#include <gtest/gtest.h>

#if ! defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
// Checks that update records survive the way from struct to JSON line to file and back, and that
// damage, links and unfit folders are met as expected. The parsing tests work on strings alone;
// the others run on a fixture with a private folder per test, write through a store or a recorder,
// and load the file again. The builder below numbers its records through the device, n = 7 giving
// SIM0007, so a test can tell which records were kept and in what order. The outcome decides
// whether reason, readBack or neither is filled.
history::Record sampleRecord (int n, const juce::String& outcome = "failed")
{
    history::Record r;
    r.start = "2026-12-15T01:00:00.000+00:00";
    r.end = "2026-12-15T01:00:12.000+00:00";
    r.program = "1.2.0";
    r.from = "window";
    r.product = "Brisko";
    r.device = "SIM" + juce::String (n).paddedLeft ('0', 4);
    r.connection = "wired";
    r.before = "1.0.9";
    r.carried = "1.1.0";
    r.outcome = outcome;
    r.reason = outcome == "failed" ? "refused to erase page 5" : "";
    r.readBack = outcome == "updated" ? "1.1.0" : "";
    r.durationMs = 12000 + n;
    return r;
}

/** A private folder of its own for each test, away from the program's. */
class HistoryFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("varnok-history-test-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        // The platform's own helper makes the folder, so it starts out private enough for the
        // store; one test below loosens it to see appends refused.
        ASSERT_TRUE (platform::ensurePrivateDirectory (folder.getFullPathName().toStdString()));
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file() const { return folder.getChildFile (history::Store::fileName); }
    std::string path() const { return folder.getFullPathName().toStdString(); }

    juce::File folder;
};
} // namespace

TEST (UpdateHistory, RecordsReadBackAsWrittenAndDamagedLinesAreCounted)
{
    const auto ok = sampleRecord (1);
    const auto good = history::toLine (ok);
    EXPECT_FALSE (good.containsChar ('\n'));
    ASSERT_EQ (history::parse ((good + "\n").toStdString()).records.size(), 1u);
    EXPECT_TRUE (history::parse ((good + "\n").toStdString()).records[0] == ok);

    // Each row gives a file's content and how its lines split into records and damaged ones; a
    // blank line is neither. Where the content holds a zero byte, the string is built with its
    // length, 5 and 39 bytes here, as a plain literal would end at the zero. A line that JUCE's
    // reader would misread has to count as damaged as a whole, while good lines beside it still
    // load.
    const struct
    {
        const char* what;
        std::string content;
        std::size_t records;
        int damaged;
    } cases[] {
        { "empty", "", 0, 0 },
        { "blank lines", "\n\n  \n", 0, 0 },
        { "two good lines", (good + "\n" + good + "\n").toStdString(), 2, 0 },
        { "a line cut short", (good + "\n" + good.substring (0, 40) + "\n").toStdString(), 1, 1 },
        { "no line break at the end", (good + "\n" + good).toStdString(), 2, 0 },
        { "not JSON", "hello\n" + good.toStdString() + "\n", 1, 1 },
        { "JSON, but no record", "[1, 2]\n{\"a\": 1}\n" + good.toStdString() + "\n", 1, 2 },
        { "bytes that are no text", std::string ("\xff\xfe\x00\x01\n", 5) + good.toStdString() + "\n", 1, 1 },
        { "Windows line breaks", (good + "\r\n" + good + "\r\n").toStdString(), 2, 0 },
        { "a number longer than any record's",
          "{\"product\": \"Brisko\", \"outcome\": \"failed\", \"duration_ms\": 99999999999999999999999}\n"
              + good.toStdString() + "\n",
          1, 1 },
        { "as many digits inside a text", "{\"product\": \"Brisko\", \"outcome\": \"failed\", "
                                           "\"serial\": \"99999999999999999999999\\\"9\"}\n",
          1, 0 },
        { "an exponent longer than any double's",
          "{\"product\": \"Brisko\", \"outcome\": \"failed\", \"duration_ms\": 1.5e-99999999999}\n", 0, 1 },
        { "a zero byte, behind which JUCE's check of the text stops",
          std::string ("{\"product\": \"Brisko\", \"outcome\": -\0\xb8\xb8}\n", 39) + good.toStdString() + "\n", 1, 1 },
        { "a sign before a text, whose digits JUCE's reader takes for a number's",
          "{\"product\": \"Brisko\", \"outcome\": \"failed\", \"x\": [-\"7777777777777777777777\"]}\n", 0, 1 },
        { "quotes of the other kind", "{'product': 'Brisko', 'outcome': 'failed'}\n", 0, 1 },
        { "values nested deeper than any record's",
          "{\"product\": \"Brisko\", \"outcome\": \"failed\", \"x\": " + std::string (200000, '[') + "\n", 0, 1 },
        { "nested, and JUCE's own escape of a bell",
          "{\"product\": \"Brisko\", \"outcome\": \"failed\", \"reason\": \"a\\ab\", \"x\": [{\"y\": [1, -2.5e3, true, null]}]}\n",
          1, 0 },
        { "a quote in a longer form of UTF-8 than the shortest, which JUCE's reader takes for a quote",
          "{\"product\": \"Brisko\", \"outcome\": \"failed\", \"x\": [\"a\xc0\xa2, 2222222222222222222222]}\n", 0, 1 },
        { "a UTF-16 half written as UTF-8", "{\"product\": \"Brisko\xed\xa0\x80\", \"outcome\": \"failed\"}\n", 0, 1 },
        { "a character beyond U+10FFFF", "{\"product\": \"Brisko\xf4\x90\x80\x80\", \"outcome\": \"failed\"}\n", 0, 1 },
        { "a character of four bytes", "{\"product\": \"Brisko \xf0\x9f\x8e\xa7\", \"outcome\": \"failed\"}\n", 1, 0 },
        { "a short exponent", "{\"product\": \"Brisko\", \"outcome\": \"failed\", \"duration_ms\": 15e+2}\n", 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto contents = history::parse (c.content);
        EXPECT_EQ (contents.records.size(), c.records);
        EXPECT_EQ (contents.damagedLines, c.damaged);
    }

    // Texts beyond U+FFFF go out as two escaped halves and come back whole;
    // a half alone reads as the replacement character.
    auto wide = ok;
    // Two characters above U+FFFF, from different planes: U+1F3A7 is written as the halves D83C
    // and DFA7, U+9F3DF as DA3C and DFDF.
    wide.device = juce::String::fromUTF8 ("SN-\xf0\x9f\x8e\xa7-\xf2\x9f\x8f\x9f");
    const auto back = history::parse ((history::toLine (wide) + "\n").toStdString());
    ASSERT_EQ (back.records.size(), 1u);
    EXPECT_EQ (back.records[0].device, wide.device);
    // The escape takes exactly four hex digits, d83c, so the b after it is a letter of the text.
    // It stands where the second half would be, and the parser must keep it rather than swallow it
    // with the lone half.
    const auto half = history::parse ("{\"product\": \"Brisko\", \"outcome\": \"failed\", \"device\": \"a\\ud83cb\"}\n");
    ASSERT_EQ (half.records.size(), 1u);
    // The literal is split before the b because a hex escape in C++ takes all the hex digits that
    // follow, which would make bdb one oversized value.
    EXPECT_EQ (half.records[0].device, juce::String::fromUTF8 ("a\xef\xbf\xbd" "b"));

    // A value of the wrong type is left empty, not taken.
    const auto odd = history::parse ("{\"product\": \"Brisko\", \"outcome\": \"failed\", \"reason\": 5, "
                                     "\"duration_ms\": 1e300}\n");
    // A wrong value in these fields does not make the line damaged: the record stays and just the
    // field falls back. 1e300 is a valid double, so it passes where the long row of nines in the
    // table fails, but no 64-bit integer can hold it and the duration stays 0.
    ASSERT_EQ (odd.records.size(), 1u);
    EXPECT_TRUE (odd.records[0].reason.isEmpty());
    EXPECT_EQ (odd.records[0].durationMs, 0);
}

TEST_F (HistoryFile, AppendsPrivatelyAndLoadsOldestFirst)
{
    history::Store store (path());
    EXPECT_TRUE (store.load().records.empty()) << "no file yet";
    EXPECT_FALSE (file().exists()) << "looking does not make the file";

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (store.append (sampleRecord (i, i == 2 ? "updated" : "failed")));
    const auto contents = store.load();
    ASSERT_EQ (contents.records.size(), 3u);
    EXPECT_EQ (contents.records[0].device, "SIM0000");
    EXPECT_EQ (contents.records[2].outcome, "updated");
    EXPECT_EQ (contents.damagedLines, 0);
#if ! defined(_WIN32)
    struct stat info {};
    ASSERT_EQ (::stat (file().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
#endif

    // A damaged line in the middle is skipped; the records around it stay.
    ASSERT_TRUE (platform::appendToPrivateFile (path(), history::Store::fileName, "{\"product\": \"Bri\n"));
    // The broken line ends with its own line break, so this append starts on a fresh line. That
    // makes 3 + 1 records and one damaged line.
    ASSERT_TRUE (store.append (sampleRecord (3)));
    const auto damaged = store.load();
    EXPECT_EQ (damaged.records.size(), 4u);
    EXPECT_EQ (damaged.damagedLines, 1);
}

TEST_F (HistoryFile, KeepsTheNewestThousand)
{
    // The file as a thousand appends would have left it, then three more.
    std::string content;
    // Writing the full file in one go spares a thousand appends and puts the store exactly at its
    // limit before the first real one.
    for (int i = 0; i < history::Store::capacity; ++i)
        content += (history::toLine (sampleRecord (i)) + "\n").toStdString();
    ASSERT_TRUE (platform::replacePrivateFile (path(), history::Store::fileName, content));

    history::Store store (path());
    // Three records over the limit must push out the three oldest: numbers 1000 to 1002 go in, 0
    // to 2 go out.
    for (int i = history::Store::capacity; i < history::Store::capacity + 3; ++i)
        ASSERT_TRUE (store.append (sampleRecord (i)));

    const auto contents = store.load();
    ASSERT_EQ ((int) contents.records.size(), history::Store::capacity);
    EXPECT_EQ (contents.records.front().device, "SIM0003") << "the three oldest went";
    EXPECT_EQ (contents.records.back().device, "SIM1002");
    EXPECT_EQ (contents.damagedLines, 0);
    EXPECT_FALSE (folder.getChildFile (juce::String (history::Store::fileName) + ".new").exists());
}

#if ! defined(_WIN32)
TEST_F (HistoryFile, ALinkInTheFilesPlaceIsRefusedAndWhatItPointsToIsUntouched)
{
    // The target lies beside the test folder, not in it, so TearDown does not remove it and the
    // test deletes it itself.
    const auto target = folder.getSiblingFile (folder.getFileName() + "-target");
    ASSERT_TRUE (target.replaceWithText ("somebody else's\n"));
    const auto before = target.loadFileAsString();
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file().getFullPathName().toRawUTF8()), 0);

    history::Store store (path());
    EXPECT_FALSE (store.append (sampleRecord (1)));
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_TRUE (store.load().records.empty());
    target.deleteFile();
}

TEST_F (HistoryFile, AFolderThatIsNotPrivateOrMissingTakesNothingAndWarnsOnce)
{
    ASSERT_EQ (::chmod (path().c_str(), 0777), 0);
    history::Store shared (path());
    EXPECT_FALSE (shared.append (sampleRecord (1)));
    EXPECT_FALSE (file().exists());

    history::Store nowhere ("");
    int warnings = 0;
    juce::String said;
    // Whether the warning was given is remembered beyond a single recorder, so a test that ran
    // earlier could have used it up.
    history::Recorder::forgetWarning();
    for (int i = 0; i < 3; ++i)
    {
        // A new recorder on every pass shows that the limit of one warning holds across recorders,
        // not for one object.
        history::Recorder recorder ("command line", "Brisko", "wired");
        EXPECT_FALSE (recorder.finish ("updated", {}, nowhere, [&] (const juce::String& w) { ++warnings; said = w; }));
    }
    EXPECT_EQ (warnings, 1) << "once per program";
    EXPECT_TRUE (said.contains ("could not be written")) << said;
    ::chmod (path().c_str(), 0700);
}
#endif

TEST_F (HistoryFile, ARecorderStampsItsTimesAndDuration)
{
    history::Store store (path());
    history::Recorder recorder ("window", "Skylet", "wireless");
    recorder.record.before = "1.15";
    ASSERT_TRUE (recorder.finish ("failed", "no capability", store, nullptr));

    const auto contents = store.load();
    ASSERT_EQ (contents.records.size(), 1u);
    const auto& r = contents.records[0];
    EXPECT_EQ (r.product, "Skylet");
    EXPECT_EQ (r.connection, "wireless");
    EXPECT_EQ (r.from, "window");
    EXPECT_EQ (r.program, VARNOK_APP_VERSION);
    EXPECT_EQ (r.outcome, "failed");
    EXPECT_EQ (r.reason, "no capability");
    EXPECT_GE (r.durationMs, 0);
    // ISO 8601 with the date, the time and the offset.
    for (const auto& t : { r.start, r.end })
    {
        // JUCE returns the zero time for text it cannot parse, so a value above 0 means that the
        // stamp was read.
        EXPECT_TRUE (juce::Time::fromISO8601 (t).toMilliseconds() > 0) << t;
        // The positions are fixed: in 2026-12-15T01:00 index 4 is the first dash and index 10 the
        // T. This rules out the compact ISO form without dashes.
        EXPECT_EQ (t.substring (4, 5), "-");
        EXPECT_EQ (t.substring (10, 11), "T");
    }
    EXPECT_LE (juce::Time::fromISO8601 (r.start).toMilliseconds(), juce::Time::fromISO8601 (r.end).toMilliseconds());
}

// Run by the test below in two programs at once; does nothing on its own.
TEST (UpdateHistoryChild, AppendsWhenAsked)
{
    // A plain test rather than one on the fixture, as it must write to the parent's folder and not
    // to a fresh one.
    std::string folder, tag;
    if (! testsupport::getEnvironment ("VARNOK_HISTORY_CHILD_FOLDER", folder)
        || ! testsupport::getEnvironment ("VARNOK_HISTORY_CHILD_TAG", tag))
        GTEST_SKIP() << "run by ConcurrentAppendsFromTwoProgramsStayWholeLines";
    history::Store store (folder);
    // 300 from each of two programs make 600, below the cap of 1000, so no record is dropped and
    // the parent can count them all.
    for (int i = 0; i < 300; ++i)
    {
        auto r = sampleRecord (i);
        r.from = tag;
        // Long enough that a line split in two would show.
        r.reason = juce::String::repeatedString ("x", 600);
        ASSERT_TRUE (store.append (r));
    }
}

TEST_F (HistoryFile, ConcurrentAppendsFromTwoProgramsStayWholeLines)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // Children inherit the environment as it is when they start, so folder and tag have to be set
    // before each start and the tag changed between the two.
    testsupport::setEnvironment ("VARNOK_HISTORY_CHILD_FOLDER", path().c_str());
    juce::ChildProcess first, second;
    testsupport::setEnvironment ("VARNOK_HISTORY_CHILD_TAG", "first");
    // The filter selects just the child test; without it the child would run this test as well and
    // start further programs in turn. Flags of 0 leave its output uncaptured, so no unread pipe
    // can fill and stall it.
    ASSERT_TRUE (first.start (juce::StringArray { self, "--gtest_filter=UpdateHistoryChild.*" }, 0));
    testsupport::setEnvironment ("VARNOK_HISTORY_CHILD_TAG", "second");
    ASSERT_TRUE (second.start (juce::StringArray { self, "--gtest_filter=UpdateHistoryChild.*" }, 0));
    testsupport::setEnvironment ("VARNOK_HISTORY_CHILD_TAG", nullptr);
    testsupport::setEnvironment ("VARNOK_HISTORY_CHILD_FOLDER", nullptr);
    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    // A skipped test also exits with 0, so this alone does not prove that anything was appended;
    // the counts below do.
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    const auto contents = history::Store (path()).load();
    EXPECT_EQ (contents.damagedLines, 0);
    int fromFirst = 0, fromSecond = 0;
    for (const auto& r : contents.records)
    {
        fromFirst += r.from == "first" ? 1 : 0;
        fromSecond += r.from == "second" ? 1 : 0;
        EXPECT_EQ (r.reason.length(), 600);
    }
    EXPECT_EQ (fromFirst, 300);
    EXPECT_EQ (fromSecond, 300);
}
