// varnok-update as scripts and supervisors use it, in process against the
// simulated bus: products told apart by their ids, update's JSON events, the
// quiet mode and the summary of several updates, the refusal to update when
// nobody can be asked, outputs that fail, and the demo's failure cases.
#include "CliTestSupport.h"

#include "cli/AttachedInterfaces.h"
#include "cli/ExitCode.h"

using namespace clitest;

namespace
{
// Widens the serial character by character into a juce::String, the form in which the tests type
// it as an argument and compare it with the ids in the output.
juce::String serialOf (const sim::VirtualWiredProduct& product)
{
    juce::String text;
    for (const auto c : product.serial())
        text += (juce::juce_wchar) c;
    return text;
}

// Parses each line on its own, since update --json writes one object per line and not one
// document. A line that is not JSON becomes a void var and keeps its place in the list, where an
// isObject() check can find it. The last newline is trimmed, as it would add an empty entry.
std::vector<juce::var> eventsOf (const juce::String& output)
{
    std::vector<juce::var> events;
    for (const auto& line : juce::StringArray::fromLines (output.trimEnd()))
        events.push_back (juce::JSON::parse (line));
    return events;
}

//==============================================================================
TEST (CommandLineIds, TwoIdenticalProductsAreListedApartAndOneIsUpdatedByItsId)
{
    CliRig rig;
    auto first = rig.plugWired ("Brisko", 0x0109);
    auto second = rig.plugWired ("Brisko", 0x0109);
    // The whole test rests on this: with equal serials the id would not tell the two apart.
    ASSERT_NE (serialOf (*first), serialOf (*second));

    ASSERT_EQ (rig.run (args ("list --json")), ExitCode::done) << rig.console.errors;
    const auto products = rig.json()["products"];
    ASSERT_EQ (products.size(), 2) << rig.console.output;
    EXPECT_EQ (products[0]["id"].toString(), serialOf (*first));
    EXPECT_EQ (products[1]["id"].toString(), serialOf (*second));
    EXPECT_NE (products[0]["path"].toString(), products[1]["path"].toString());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (products[i]["version"].toString(), "1.0.9");

    // The second by its id: the first is not touched.
    ASSERT_EQ (rig.run (args ("update " + serialOf (*second) + " --yes")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*second, "Brisko"));
    // Counting erase commands shows more than comparing the flash would: the first product was not
    // even started on.
    EXPECT_EQ (erasesReceived (*first), 0);
    EXPECT_TRUE (rig.console.output.contains ("the Brisko (" + serialOf (*second) + ") runs firmware 1.1.0"))
        << rig.console.output;

    // By the name: every one that needs it, which is the first alone now.
    rig.console.output.clear();
    // The name matches both products. The second is passed over with a line that says why, and the
    // exit code is still done because the first was updated.
    ASSERT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*first, "Brisko"));
    EXPECT_TRUE (rig.console.output.contains ("Brisko (" + serialOf (*second) + "): runs 1.1.0, the carried version"))
        << rig.console.output;
}

TEST (CommandLineIds, BothOfANameAreUpdatedOneAfterTheOtherEachOnce)
{
    CliRig rig;
    auto first = rig.plugWired ("Brisko", 0x0109);
    // The two start in different states, one running its firmware and one waiting in its
    // bootloader, so a single command has to cope with both.
    auto second = rig.plugWired ("Brisko", 0x0105, true);   // in its bootloader

    ASSERT_EQ (rig.run (args ("update Brisko --yes")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*first, "Brisko"));
    EXPECT_TRUE (flashHoldsCarriedImage (*second, "Brisko"));
    // The one updated first came back under a new interface path: the
    // second update still found the other one, not it again.
    EXPECT_EQ (erasesReceived (*first), erasesReceived (*second)) << "each was written once";
    EXPECT_TRUE (rig.console.output.endsWith ("2 updated, 0 failed\n")) << rig.console.output;
}

TEST (CommandLineIds, AnIdThatNoAttachedProductHasIsSaidSo)
{
    CliRig rig;
    rig.plugWired ("Brisko", 0x0109);
    // A word that is no product name is tried as an id, which is why the message denies both.
    EXPECT_EQ (rig.run (args ("update NOPE0001 --yes")), ExitCode::noProduct);
    EXPECT_TRUE (rig.console.errors.contains ("no product is called \"NOPE0001\", and no attached product has that id"))
        << rig.console.errors;
    EXPECT_TRUE (rig.console.errors.contains ("\"varnok-update list\" shows the ids"));
}

TEST (CommandLineIds, IdentityIsASerialOfItsOwnElseThePath)
{
    const auto interface = [] (const char* product, const char* path, const char* serial)
    {
        AttachedInterface a;
        a.product = product;
        a.path = path;
        a.serial = serial;
        return a;
    };
    // The last two entries share a serial although their product names differ, and both are
    // expected to fall back to their paths. So a serial has to be unique in the whole list, not
    // just among products of the same name.
    const std::vector<AttachedInterface> attached {
        interface ("Brisko", "/dev/hidraw1", "B-1"),
        interface ("Brisko", "/dev/hidraw2", "B-2"),
        interface ("QZ-3", "/dev/hidraw3", ""),          // tells no serial
        interface ("QZ-3", "/dev/hidraw4", "SAME"),       // two that tell the same one
        interface ("Brisko", "/dev/hidraw5", "SAME"),
    };
    const char* expected[] { "B-1", "B-2", "/dev/hidraw3", "/dev/hidraw4", "/dev/hidraw5" };
    for (size_t i = 0; i < attached.size(); ++i)
        EXPECT_EQ (identityOf (attached[i], attached), expected[i]) << i;

    // After its update the first Brisko is back under another path; the
    // paths to leave alone are found again by its serial.
    auto later = attached;
    // Stands for the product coming back after its update: same serial B-1, but /dev/hidraw1 has
    // become /dev/hidraw9.
    later[0].path = "/dev/hidraw9";
    std::vector<std::string> others;
    // The first argument says which product is meant, as it was seen earlier; the second is what
    // is attached now. Just the others of the same name are returned, so the two QZ-3 paths are
    // missing here, and so is /dev/hidraw9, which is the product itself.
    ASSERT_TRUE (othersThan (attached[0], later, others));
    EXPECT_EQ (others, (std::vector<std::string> { "/dev/hidraw2", "/dev/hidraw5" }));
    // One without a serial of its own is found by its path, and is gone when that is.
    ASSERT_TRUE (othersThan (attached[2], later, others));
    // The same vector was filled by the call before, so this also shows that its old content is
    // replaced and not added to.
    EXPECT_EQ (others, (std::vector<std::string> { "/dev/hidraw4" }));
    later[2].path = "/dev/hidraw10";
    // False means that the product was not found again. It tells no serial, so once /dev/hidraw3
    // has become /dev/hidraw10 nothing links the two.
    EXPECT_FALSE (othersThan (attached[2], later, others));
}

//==============================================================================
TEST (CommandLineEvents, UpdateJsonTellsEachPhaseAndPercentOnceAndEndsWithTheSummary)
{
    CliRig rig;
    rig.plugWired ("Brisko", 0x0109);
    // Taking the word from the carried image keeps this product up to date when that image is
    // replaced by a newer one, so it yields the skipped outcome expected below.
    rig.plugWired ("QZ-3", CliRig::carriedWord ("QZ-3"));

    ASSERT_EQ (rig.run (args ("update --json --yes")), ExitCode::done) << rig.console.errors;
    const auto events = eventsOf (rig.console.output);
    // ASSERT, because events are indexed from both ends below, the second as well as the last but
    // one.
    ASSERT_GE (events.size(), 5u) << rig.console.output;

    juce::StringArray kinds, phases;
    int lastPercent = -1;
    juce::String lastPhase;
    for (const auto& e : events)
    {
        ASSERT_TRUE (e.isObject()) << "every line is one JSON object:\n" << rig.console.output;
        EXPECT_EQ ((int) e["schema"], 1);
        const auto kind = e["event"].toString();
        if (kinds.isEmpty() || kinds[kinds.size() - 1] != kind)
            kinds.add (kind);
        if (kind == "phase")
        {
            phases.add (e["phase"].toString());
            lastPhase = e["phase"].toString();
            // Percentages start again with each phase. With -1 here a phase may begin at 0 and
            // still pass the strict comparison below.
            lastPercent = -1;
        }
        if (kind == "progress")
        {
            // A progress event must name the phase announced last, so a reader of the stream can
            // rely on the phase event coming first.
            EXPECT_EQ (e["phase"].toString(), lastPhase);
            // Strictly greater: 40 after 40 fails just as 39 after 40 does.
            EXPECT_GT ((int) e["percent"], lastPercent) << "each percentage once, rising";
            lastPercent = e["percent"];
        }
    }
    EXPECT_EQ (events.front()["event"].toString(), "outcome") << "the QZ-3 that needs nothing comes first";
    EXPECT_EQ (events.front()["result"].toString(), "skipped");
    EXPECT_EQ (events.front()["reason"].toString(), "up-to-date");
    EXPECT_EQ (events[1]["event"].toString(), "chosen");
    EXPECT_EQ (events[1]["product"]["name"].toString(), "Brisko");
    EXPECT_EQ (events[1]["id"].toString(), events[1]["product"]["id"].toString());
    // Which phases between are seen depends on when the loop looks.
    EXPECT_EQ (phases[0], "preparing");
    // A StringArray gives an empty string for an index out of range, so a run without phases fails
    // this check instead of crashing.
    EXPECT_EQ (phases[phases.size() - 1], "done");

    // The stream ends with the outcome of the last update and then the summary, hence the last but
    // one.
    const auto& outcome = events[events.size() - 2];
    EXPECT_EQ (outcome["event"].toString(), "outcome");
    EXPECT_EQ (outcome["result"].toString(), "updated");
    const auto& summary = events.back();
    EXPECT_EQ (summary["event"].toString(), "summary");
    EXPECT_EQ ((int) summary["updated"], 1);
    EXPECT_EQ ((int) summary["skipped"], 1);
    // The summary repeats the exit code of the run. A skipped product next to an updated one
    // leaves it at done.
    EXPECT_EQ ((int) summary["exit"], ExitCode::done);
    EXPECT_TRUE (outcome["message"].toString().startsWith ("Firmware update is now complete"));
}

TEST (CommandLineEvents, AWirelessUpdateNeverGoesBackToPreparingOnceItsUnitHasVerified)
{
    // Between its verifying pass and the notification that tells its new
    // build, the unit is idle.
    CliRig rig;
    // The explicit Options {} picks the overload that keeps the simulator's own defaults;
    // plugSkylet() without arguments would set the running version to 0x115.
    rig.plugSkylet (sim::VirtualSkylet::Options {});

    ASSERT_EQ (rig.run (args ("update Skylet --json --yes")), ExitCode::done) << rig.console.errors;
    juce::StringArray phases;
    for (const auto& e : eventsOf (rig.console.output))
        if (e["event"].toString() == "phase")
            phases.add (e["phase"].toString());
    ASSERT_FALSE (phases.isEmpty()) << rig.console.output;
    EXPECT_EQ (phases[0], "preparing");
    // Starts at 1 because the first phase has to be preparing. From there on a single return to it
    // fails the test, with all the phases in the message.
    for (int i = 1; i < phases.size(); ++i)
        EXPECT_NE (phases[i], "preparing") << "at " << i << ": " << phases.joinIntoString (" ");
    EXPECT_EQ (phases[phases.size() - 1], "done");
}

TEST (CommandLineEvents, AFailureIsAnOutcomeWithItsReason)
{
    CliRig rig;
    // The returned pointer is not kept; the rig holds the product in its own list until it is
    // destroyed.
    rig.plugWired ("Brisko", 0x0109)->refuseEraseOf (3);
    EXPECT_EQ (rig.run (args ("update Brisko --json --yes")), ExitCode::failed);
    const auto events = eventsOf (rig.console.output);
    ASSERT_GE (events.size(), 2u);
    const auto& outcome = events[events.size() - 2];
    EXPECT_EQ (outcome["result"].toString(), "failed");
    // The reason leaves out the product, so a script can compare it directly; the message checked
    // next is the full sentence for a person and names the Brisko.
    EXPECT_EQ (outcome["reason"].toString(), "refused to erase page 3");
    EXPECT_TRUE (outcome["message"].toString().contains ("the Brisko refused to erase page 3"));
    EXPECT_EQ ((int) events.back()["failed"], 1);
    EXPECT_EQ ((int) events.back()["exit"], ExitCode::failed);
    // A person's line about it still goes to standard error.
    EXPECT_TRUE (rig.console.errors.contains ("Brisko: firmware update failed")) << rig.console.errors;
}

//==============================================================================
TEST (CommandLineSummary, SeveralUpdatesEndWithOneLineThatNamesEachFailure)
{
    for (const bool quiet : { false, true })
    {
        SCOPED_TRACE (quiet ? "quiet" : "not quiet");
        CliRig rig;
        // A shorter silence limit than the manager's own, set before run() so that the update of
        // the radio module works with it.
        rig.wirelessManager.updateLimits.silenceMs = 500;
        rig.plugWired ("QZ-3", 0x0129);
        rig.plugWired ("Brisko", 0x0109);
        rig.plugWired ("Varnok Camtrel XR", 0x0200);
        sim::VirtualSkylet::Options skylet;
        // The three wired products go through and this one fails, which gives the 3 and the 1 of
        // the summary. One failure does not keep the others from being updated, but it decides the
        // exit code.
        skylet.faults.statusOnUpdateRequest = 0x1E;   // no capability
        rig.plugSkylet (skylet);

        EXPECT_EQ (rig.run (args (quiet ? "update --yes --quiet" : "update --yes")), ExitCode::failed);
        // The dash is not ASCII, so its bytes are marked as UTF-8; a juce::String made from a
        // plain char pointer expects ASCII.
        const auto summary = juce::String (juce::CharPointer_UTF8 ("3 updated, 1 failed: Skylet \xe2\x80\x94 no capability\n"));
        EXPECT_TRUE (rig.console.output.endsWith (summary)) << rig.console.output;
        if (quiet)
            EXPECT_EQ (rig.console.output, summary) << "quiet: nothing but the last line";
        else
            EXPECT_TRUE (rig.console.output.contains ("the Brisko runs firmware 1.1.0")) << rig.console.output;
        EXPECT_TRUE (rig.console.errors.contains ("Skylet: firmware update failed")) << "errors are said either way";
    }
}

TEST (CommandLineSummary, QuietSaysOnlyTheLastLineOfOneUpdate)
{
    // Each row gives the version the product runs, whether it refuses its first erase, and what is
    // then said. 0x0109 is older than the carried 1.1.0 and 0x0110 equals it, so the last row has
    // nothing to do and says nothing at all.
    const struct
    {
        const char* what;
        std::uint16_t running;
        bool refuse;
        int exitCode;
        const char* output;
        const char* errors;
    } cases[] {
        { "updated", 0x0109, false, ExitCode::done, "Firmware update is now complete: the Brisko runs firmware 1.1.0.\n",
          "" },
        { "failed", 0x0109, true, ExitCode::failed, "",
          "varnok-update: Brisko: firmware update failed: the Brisko refused to erase page 1." },
        { "up to date", 0x0110, false, ExitCode::nothingToDo, "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CliRig rig;
        auto product = rig.plugWired ("Brisko", c.running);
        if (c.refuse)
            product->refuseEraseOf (1);
        EXPECT_EQ (rig.run (args ("update Brisko --yes --quiet")), c.exitCode);
        EXPECT_EQ (rig.console.output, c.output);
        // An empty expected text matches whatever was written, so the line count in the next check
        // is what proves the silence: no line where none is expected, otherwise exactly one.
        EXPECT_TRUE (rig.console.errors.startsWith (c.errors)) << rig.console.errors;
        EXPECT_EQ (juce::StringArray::fromLines (rig.console.errors.trimEnd()).size(), c.errors[0] != 0 ? 1 : 0)
            << rig.console.errors;
    }
}

//==============================================================================
TEST (CommandLineQuestion, AskedOnlyWhereSomeoneCanAnswerElseRefused)
{
    // The question goes to standard error and the answer comes from standard input, so both have
    // to be terminals; with either missing the run is refused as a usage error. With --yes neither
    // matters.
    const struct
    {
        const char* what;
        bool inputTerminal, errorTerminal;
        const char* line;
        int exitCode;
        bool asked;
    } cases[] {
        { "a terminal on both", true, true, "update Brisko", ExitCode::failed, true },   // answered "n"
        { "input from a file", false, true, "update Brisko", ExitCode::usage, false },
        { "errors into a file", true, false, "update Brisko", ExitCode::usage, false },
        { "no terminal at all", false, false, "update", ExitCode::usage, false },
        { "--yes needs no one", false, false, "update Brisko --yes", ExitCode::done, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CliRig rig;
        auto product = rig.plugWired ("Brisko", 0x0109);
        rig.console.terminalInput = c.inputTerminal;
        rig.console.terminalError = c.errorTerminal;
        // The answer is there in every case, also where no question may be asked. In the first row
        // it declines the update, which ends with failed and an untouched product.
        rig.console.answers = { "n" };

        EXPECT_EQ (rig.run (args (c.line)), c.exitCode) << rig.console.errors;
        EXPECT_EQ (rig.console.errors.contains ("Go on? [y/N]"), c.asked) << rig.console.errors;
        if (c.exitCode == ExitCode::usage)
            EXPECT_EQ (rig.console.errors,
                       "varnok-update: nobody can answer the question; add --yes to update without asking.\n");
        // Compares two truths: erases were received exactly when the run ended with done, which
        // here is the row with --yes.
        EXPECT_EQ (erasesReceived (*product) > 0, c.exitCode == ExitCode::done);
    }

    // Nothing to do asks nothing, and so refuses nothing.
    CliRig rig;
    // This rig's console has no terminal, so a question would be refused with the usage code.
    // Getting nothingToDo shows that the need for an update is settled first.
    rig.plugWired ("Brisko", CliRig::carriedWord ("Brisko"));
    EXPECT_EQ (rig.run (args ("update Brisko")), ExitCode::nothingToDo) << rig.console.errors;
}

//==============================================================================
TEST (CommandLineWrites, AFailedWriteEndsTheRunWithOneAndSaysSo)
{
    // Two things decide the result. A full disk gives failed and a message, while a reader that
    // has gone ends quietly with done. A failure before the first erase leaves the flash
    // untouched, while one that comes later lets the update finish, so that no product is left
    // half written.
    const struct
    {
        const char* what;
        const char* line;
        std::optional<juce::String> failOutputAt;
        bool atFirstErase;   // standard output fails from the first erase on
        bool readerGone;
        bool failErrors;
        int exitCode;
        bool saysSo;
        bool flashWritten;
    } cases[] {
        { "a full disk under the listing", "list", juce::String(), false, false, false, ExitCode::failed, true, false },
        { "a full disk under the JSON", "list --json", juce::String(), false, false, false, ExitCode::failed, true,
          false },
        { "the reader of a listing gone", "list", juce::String(), false, true, false, ExitCode::done, false, false },
        { "full before the write: nothing written", "update Brisko --yes", juce::String ("Preparing"), false, false,
          false, ExitCode::failed, true, false },
        { "full during the write: it ends first", "update Brisko --yes", std::nullopt, true, false, false,
          ExitCode::failed, true, true },
        { "the reader gone during the write", "update Brisko --yes", std::nullopt, true, true, false, ExitCode::done,
          false, true },
        { "standard error full", "update Nothing --yes", std::nullopt, false, false, true, ExitCode::failed, false,
          false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CliRig rig;
        auto product = rig.plugWired ("Brisko", 0x0109);
        rig.console.failOutputAt = c.failOutputAt;
        rig.console.failureIsReaderGone = c.readerGone;
        rig.console.failErrors = c.failErrors;
        // The hook runs on the wired device thread while run() writes on the test's thread, which
        // is why it sets the console's atomic flag and not failOutputAt.
        if (c.atFirstErase)
            rig.beforeEachFlashStep = [&rig] { rig.console.outputBroken = true; };
        // A failure before the write must be acted on before the erase: the
        // update thread, once it sees the bootloader it was sent to, goes on
        // only when that has happened (a loaded machine may run it ahead).
        if (c.failOutputAt == juce::String ("Preparing"))
            rig.beforeEachProbe = [&rig, product]
            {
                // Both conditions are needed: the probe hook also runs during the first search and
                // while the product still runs its firmware, when there is no update to hold back.
                // Waiting here keeps the thread from its first erase until the cancellation has
                // arrived, for ten seconds at most.
                if (rig.wiredManager.state == DeviceManager::updating
                    && product->mode() == sim::VirtualWiredProduct::Mode::bootloader)
                    EXPECT_TRUE (wiredtest::eventually ([&] { return rig.wiredManager.updater->isCancelled(); },
                                                        std::chrono::seconds (10)));
            };

        EXPECT_EQ (rig.run (args (c.line)), c.exitCode) << rig.console.errors;
        EXPECT_EQ (rig.console.errors.contains ("varnok-update: cannot write to standard output: No space left on "
                                                "device.\n"),
                   c.saysSo)
            << rig.console.errors;
        EXPECT_EQ (flashHoldsCarriedImage (*product, "Brisko"), c.flashWritten);
        // An image that does not match could also be a half-written one, so no erase may have been
        // sent either.
        if (! c.flashWritten)
            EXPECT_EQ (erasesReceived (*product), 0);
    }
}

//==============================================================================
TEST (CommandLineDemoFailures, EachCaseFailsTheFirstUpdateOfItsDevice)
{
    // Every case of the table, also one added later, fails the update of
    // the device it is about.
    for (const auto& c : demoFailureCases())
    {
        // This entry plays no failure, so its update would not end as the rest of the loop
        // expects.
        if (c.failure == DemoFailure::none)
            continue;
        SCOPED_TRACE (c.name);

        // Declared before the managers and so destroyed after them, because the wireless manager
        // writes its images into this folder. No rig is used: nothing is plugged in here, and
        // --demo brings its own devices.
        wirelesstest::TempDirScope temporaryFolder;
        FakeConsole console;
        DeviceManager wired;
        RTXDeviceManager wireless;
        wireless.updateLimits.silenceMs = 500;
        wireless.updateLimits.readBackMs = 500;
        CommandLineUpdater::Options options;
        options.wiredTiming = quickWiredTiming();
        // Replaces the ten seconds of quickWiredTiming(), so that a case in which the version is
        // not read back in time ends after 300 ms.
        options.wiredTiming.readBackLimitMs = 300;
        options.wirelessTiming.unitQuietMs = 300;
        options.wiredManager = &wired;
        options.wirelessManager = &wireless;
        options.demoFailure = c.failure;
        options.demoAtRealPace = false;

        // A case that has a wired part is tried on the Brisko, the others on the Skylet.
        const auto product = c.wired.has_value() ? "Brisko" : "Skylet";
        EXPECT_EQ (CommandLineUpdater (console, options).run (args (juce::String ("--demo update ") + product + " --yes")),
                   ExitCode::failed)
            << console.errors;
        // The program names the failure it plays in the form of the environment variable, although
        // it was chosen through the options here.
        EXPECT_TRUE (console.errors.contains (juce::String ("Demo: VARNOK_DEMO_FAIL=") + c.name)) << console.errors;
        EXPECT_TRUE (console.errors.contains (juce::String (product) + ": firmware update failed")) << console.errors;
    }
}
} // namespace
