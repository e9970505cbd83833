// varnok-update's history and report commands, and the records its updates
// leave in the history.
#include "CliTestSupport.h"
#include "SchemaCheck.h"

#include "cli/ExitCode.h"
#include "platform/UserDirs.h"
#include "support/TestSystem.h"
#include "ui/outcomes/UpdateHistory.h"

#if ! defined(_WIN32)
#include <sys/stat.h>
#endif

using namespace clitest;

namespace
{
/** A state folder of its own for each test. */
class CommandLineHistory : public ::testing::Test
{
protected:
    // The variable's old value is read before it is overwritten, because TearDown() puts it back.
    // The variable is set last, once the folder exists and before a test body opens the history or
    // runs a command. A failed ASSERT here keeps GoogleTest from running the body, while
    // TearDown() still runs.
    void SetUp() override
    {
        testsupport::getEnvironment (testsupport::kStateFolderVariable, savedState);
        state = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("varnok-cli-history-" + juce::String (juce::Random::getSystemRandom().nextInt64()));
        ASSERT_TRUE (state.createDirectory());
        testsupport::setEnvironment (testsupport::kStateFolderVariable, state.getFullPathName().toRawUTF8());
    }
    void TearDown() override
    {
        // Restored before the folder is deleted, so that the variable does not point at a folder
        // that is gone. An empty saved value is passed on as null, not as an empty string.
        testsupport::setEnvironment (testsupport::kStateFolderVariable, savedState.empty() ? nullptr : savedState.c_str());
        state.deleteRecursively();
    }

    // Each call loads through a new Store from the folder set up in SetUp(), so a test sees what
    // the commands left there.
    static history::Contents recorded() { return history::Store().load(); }

    juce::File state;
    std::string savedState;
};
} // namespace

TEST_F (CommandLineHistory, UpdatesLeaveTheirRecordsAndHistoryListsThemNewestFirst)
{
    CliRig rig;
    EXPECT_EQ (rig.run (args ("history")), ExitCode::done);
    EXPECT_EQ (rig.console.output, "No update has been recorded yet.\n");

    auto product = rig.plugWired ("Brisko", 0x0109);
    product->refuseEraseOf (3);
    EXPECT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::failed);
    // The next attempt finds it in its bootloader and goes through.
    product->behave();
    EXPECT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::done) << rig.console.errors;

    const auto contents = recorded();
    // ASSERT, because both records are indexed next. load() gives them in the order they were
    // written, so index 0 is the failed attempt; the history command turns that order round.
    ASSERT_EQ (contents.records.size(), 2u);
    const auto& failed = contents.records[0];
    EXPECT_EQ (failed.outcome, "failed");
    EXPECT_EQ (failed.reason, "refused to erase page 3");
    EXPECT_EQ (failed.product, "Brisko");
    EXPECT_EQ (failed.connection, "wired");
    EXPECT_EQ (failed.from, "command line");
    // This comes from the word given to plugWired(): 0x0109 splits into 01, 0 and 9, which reads
    // 1.0.9.
    EXPECT_EQ (failed.before, "1.0.9");
    EXPECT_EQ (failed.carried, "1.1.0");
    // The attempt ended at the erase, before there was new firmware to read back.
    EXPECT_TRUE (failed.readBack.isEmpty());
    EXPECT_TRUE (failed.device.isNotEmpty());
    const auto& updated = contents.records[1];
    EXPECT_EQ (updated.outcome, "updated");
    EXPECT_TRUE (updated.reason.isEmpty());
    EXPECT_EQ (updated.readBack, "1.1.0");

    rig.console.output.clear();
    EXPECT_EQ (rig.run (args ("history")), ExitCode::done);
    // trimEnd() takes off the last newline, which fromLines() would turn into an extra empty line
    // and so a size of 3. The checks that follow compare parts of each line and leave out the time
    // and the product's id, which differ between runs.
    const auto lines = juce::StringArray::fromLines (rig.console.output.trimEnd());
    ASSERT_EQ (lines.size(), 2) << rig.console.output;
    EXPECT_TRUE (lines[0].contains ("Brisko (")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("  updated  (command line, ")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("1.0.9 to 1.1.0  failed: refused to erase page 3")) << lines[1];

    // The same as JSON, of the published schema, newest first.
    rig.console.output.clear();
    EXPECT_EQ (rig.run (args ("history --json")), ExitCode::done);
    const auto json = rig.json();
    const auto checker = schemacheck::Checker::ofCommandLine();
    EXPECT_TRUE (checker.check (json, "history").isEmpty()) << checker.check (json, "history").joinIntoString ("\n");
    EXPECT_TRUE (checker.check (json).isEmpty());
    ASSERT_EQ (json["history"].size(), 2);
    EXPECT_EQ (json["history"][0]["outcome"].toString(), "updated");
    EXPECT_EQ (json["history"][1]["reason"].toString(), "refused to erase page 3");
    EXPECT_EQ ((int) json["damaged_lines"], 0);
}

TEST_F (CommandLineHistory, ADamagedLineIsSkippedWithANote)
{
    const auto folder = platform::programStateDirectory();
    ASSERT_FALSE (folder.empty());
    history::Record r;
    r.product = "Skylet";
    r.outcome = "updated";
    ASSERT_TRUE (history::Store (folder).append (r));
    // The JSON breaks off in the middle of a string, but the newline ends the line, so exactly one
    // line is damaged and the record before it can still be listed.
    ASSERT_TRUE (platform::appendToPrivateFile (folder, history::Store::fileName, "{\"product\": \"Sky\n"));

    CliRig rig;
    EXPECT_EQ (rig.run (args ("history")), ExitCode::done);
    EXPECT_TRUE (rig.console.output.contains ("Skylet")) << rig.console.output;
    EXPECT_EQ (rig.console.errors, "varnok-update: 1 damaged line of the history was skipped.\n");

    rig.console.errors.clear();
    rig.console.output.clear();
    EXPECT_EQ (rig.run (args ("history --json")), ExitCode::done);
    EXPECT_EQ ((int) rig.json()["damaged_lines"], 1);
    EXPECT_EQ (rig.json()["history"].size(), 1);
}

#if ! defined(_WIN32)
TEST_F (CommandLineHistory, AnUnwritableHistoryWarnsOnceAndTheUpdateRuns)
{
    // A state folder that others may write to is not used.
    ASSERT_TRUE (state.getChildFile ("varnok-firmware-updater").createDirectory());
    // chmod sets the mode exactly, whereas the umask cuts down the mode of a newly created folder.
    // 0777 lets the group and others write.
    ASSERT_EQ (::chmod (state.getChildFile ("varnok-firmware-updater").getFullPathName().toRawUTF8(), 0777), 0);
    // Whether the warning has been given is remembered for the whole process. An earlier test may
    // have used it up, and without this reset the result would depend on the order of the tests.
    history::Recorder::forgetWarning();

    CliRig rig;
    auto product = rig.plugWired ("Brisko", 0x0109);
    EXPECT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*product, "Brisko"));
    // First and last position are equal when the text occurs once, but also when it is missing, as
    // both are then -1; the next check rules that out.
    EXPECT_EQ (rig.console.errors.indexOf ("history could not be written"),
               rig.console.errors.lastIndexOf ("history could not be written"));
    EXPECT_TRUE (rig.console.errors.contains ("varnok-update: warning: The update history could not be written"))
        << rig.console.errors;

    // Once per program.
    auto again = rig.plugWired ("QZ-3", 0x0100);
    rig.console.errors.clear();
    // The exit code is not looked at: this run just gives the warning a second chance to appear,
    // with the errors of the first run cleared before it.
    rig.run (args ("update QZ-3 --yes --force"));
    EXPECT_FALSE (rig.console.errors.contains ("history could not be written")) << rig.console.errors;
}
#endif

TEST_F (CommandLineHistory, ReportIsWrittenWhereAskedAndSaysWhere)
{
    CliRig rig;
    rig.plugWired ("Brisko", 0x0109);
    const auto target = state.getChildFile ("report.txt");
    // The path is not quoted, so it must hold no space for args() to keep it as one word.
    EXPECT_EQ (rig.run (args ("report " + target.getFullPathName())), ExitCode::done) << rig.console.errors;
    EXPECT_EQ (rig.console.output, "Report written to " + target.getFullPathName() + ".\n");
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("Varnok Firmware Updater: report for support\n"));
    EXPECT_TRUE (text.contains ("from the command line"));
    EXPECT_TRUE (text.contains ("== Attached products ==\n")) << text;
    EXPECT_TRUE (text.contains ("Brisko")) << text;
    EXPECT_TRUE (text.contains ("== Carried firmware ==\n")) << text;
    EXPECT_TRUE (text.contains ("Skylet")) << "the carried firmware of every product";

    // Without a name: varnok-report-<date>.txt in the current folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (state.setAsCurrentWorkingDirectory());
    rig.console.output.clear();
    EXPECT_EQ (rig.run (args ("report")), ExitCode::done);
    // The current folder belongs to the whole process, so it is put back before the checks and
    // before TearDown() deletes the folder it was set to.
    previous.setAsCurrentWorkingDirectory();
    const auto expected = "varnok-report-" + juce::Time::getCurrentTime().formatted ("%Y-%m-%d") + ".txt";
    EXPECT_TRUE (state.getChildFile (expected).existsAsFile()) << rig.console.output;
    EXPECT_EQ (rig.console.output, "Report written to " + expected + ".\n");

    // A place it cannot be written to fails the run and says why.
    rig.console.output.clear();
    const auto nowhere = state.getChildFile ("no-such-folder").getChildFile ("r.txt").getFullPathName();
    EXPECT_EQ (rig.run (args ("report " + nowhere)), ExitCode::failed);
    EXPECT_TRUE (rig.console.errors.contains ("varnok-update: the report could not be written to " + nowhere))
        << rig.console.errors;

    // The line that says where is checked like every other.
    rig.console.errors.clear();
    // Just the closing line matches this text, so the run gets as far as saying where the report
    // is and still ends with failed.
    rig.console.failOutputAt = juce::String ("Report written");
    EXPECT_EQ (rig.run (args ("report " + target.getFullPathName())), ExitCode::failed);
    EXPECT_TRUE (rig.console.errors.contains ("cannot write to standard output")) << rig.console.errors;

    for (const char* wrong : { "report a b", "report --json", "history Brisko" })
    {
        CliRig fresh;
        EXPECT_EQ (fresh.run (args (wrong)), ExitCode::usage) << wrong;
    }
}

TEST_F (CommandLineHistory, AFullDiskUnderTheHistoryEndsWithOne)
{
    history::Record r;
    r.product = "Brisko";
    r.outcome = "failed";
    ASSERT_TRUE (history::Store().append (r));
    for (const char* line : { "history", "history --json" })
    {
        SCOPED_TRACE (line);
        CliRig rig;
        // An empty text, unlike no value at all, makes the very first write fail.
        rig.console.failOutputAt = juce::String();
        EXPECT_EQ (rig.run (args (line)), ExitCode::failed);
        EXPECT_TRUE (rig.console.errors.contains ("varnok-update: cannot write to standard output: No space left on "
                                                  "device.\n"))
            << rig.console.errors;
    }
}
