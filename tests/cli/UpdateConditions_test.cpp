// varnok-update and the conditions of an update: a battery too low to start
// one (and --ignore-power), another program of ours that holds the
// products' lock (refused, or waited for with --wait), and the demo, whose
// virtual updates keep to all of it as real ones do.
#include "CliTestSupport.h"

#include "cli/ExitCode.h"
#include "platform/Clock.h"
#include "platform/simulated/SimulatedUpdateConditions.h"

using namespace clitest;

namespace cliconditions
{
const juce::String lowPowerLine = "Connect your computer to power: its battery is at 7 %.";
const juce::String anotherProgram = "Another program is updating a Varnok product on this computer.";

/** The power source, the lock and the inhibitor of a run, all stand-ins. */
struct Conditions
{
    platform::SimulatedPowerSource power;
    platform::SimulatedProductLock lock;
    platform::SimulatedSleepInhibitor inhibitor;
    platform::ScopedPowerBackend powerSelection { power };
    platform::ScopedProductLockBackend lockSelection { lock };
    platform::ScopedSleepInhibitorBackend inhibitorSelection { inhibitor };
};

TEST (CommandLinePower, ABatteryBelowTenPercentRefusesTheUpdateUnlessPowerIsIgnored)
{
    const struct
    {
        const char* what;
        // The values are, in order: running on battery, having a battery, percent left. The level
        // counts only while running on battery, so { false, true, 3.0 } updates at 3 %. The limit
        // itself is enough: 10.0 updates and 9.99 is refused, and the message cuts the fraction
        // off, telling 9 %.
        platform::PowerStatus status;
        const char* line;
        int exitCode;
        const char* errorLine;  // empty: none
    } cases[] {
        { "battery at 7 %", { true, true, 7.4 }, "update Brisko --yes", ExitCode::failed, "varnok-update: Connect your "
          "computer to power: its battery is at 7 %.\n" },
        { "battery just below 10 %", { true, true, 9.99 }, "update Brisko --yes", ExitCode::failed, "varnok-update: "
          "Connect your computer to power: its battery is at 9 %.\n" },
        { "battery at 7 %, power ignored", { true, true, 7.0 }, "update Brisko --yes --ignore-power", ExitCode::done,
          "" },
        { "battery at 10 %", { true, true, 10.0 }, "update Brisko --yes", ExitCode::done, "" },
        { "battery at 50 %", { true, true, 50.0 }, "update Brisko --yes", ExitCode::done, "" },
        { "mains, battery at 3 %", { false, true, 3.0 }, "update Brisko --yes", ExitCode::done, "" },
        { "a desktop: no battery", { false, false, 0.0 }, "update Brisko --yes", ExitCode::done, "" },
        { "nothing to do: no refusal", { true, true, 7.0 }, "update QZ-3 --yes", ExitCode::nothingToDo, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Conditions conditions;
        conditions.power.set (c.status);
        CliRig rig;
        auto product = rig.plugWired ("Brisko", 0x0109);
        // Already at the carried firmware, for the last case: there is nothing to write, so the
        // low battery brings no refusal and the result is nothingToDo.
        rig.plugWired ("QZ-3", CliRig::carriedWord ("QZ-3"));

        EXPECT_EQ (rig.run (args (c.line)), c.exitCode) << rig.console.errors;
        if (juce::String (c.errorLine).isNotEmpty())
            EXPECT_EQ (rig.console.errors, c.errorLine);
        else
            EXPECT_FALSE (rig.console.errors.contains ("Connect your computer to power")) << rig.console.errors;
        // In the nothingToDo case the command names the QZ-3, so the Brisko must stay unwritten
        // there as it does after a refusal.
        const bool written = c.exitCode == ExitCode::done;
        EXPECT_EQ (flashHoldsCarriedImage (*product, "Brisko"), written);
        EXPECT_EQ (erasesReceived (*product) > 0, written) << "refused before anything was sent";
        EXPECT_EQ (conditions.inhibitor.requests().size(), written ? 1u : 0u);
    }
}

// In the JSON summary the message stands without the "varnok-update: " that precedes it on
// standard error, hence the comparison with the bare lowPowerLine.
TEST (CommandLinePower, TheRefusalIsTheMessageOfTheJsonSummaryAndHoldsForTheWirelessPathToo)
{
    Conditions conditions;
    conditions.power.onBattery (7.0);
    CliRig rig;
    rig.plugSkylet (0x115);

    EXPECT_EQ (rig.run (args ("update Skylet --yes --json")), ExitCode::failed) << rig.console.errors;
    const auto lines = juce::StringArray::fromLines (rig.console.output.trimEnd());
    ASSERT_FALSE (lines.isEmpty());
    const auto summary = juce::JSON::parse (lines[lines.size() - 1]);
    EXPECT_EQ (summary["event"].toString(), "summary");
    EXPECT_EQ (summary["message"].toString(), lowPowerLine);
    EXPECT_EQ ((int) summary["exit"], ExitCode::failed);
    EXPECT_EQ ((int) summary["updated"], 0);
    EXPECT_TRUE (conditions.inhibitor.requests().empty());
}

// Without --wait a lock held elsewhere ends the run, for list as well as for update. The error
// must match in full and received() must be empty, so the lock has to be tried before the first
// request to a product, even one that would only read.
TEST (CommandLineLock, AnotherProgramsUpdateRefusesTheRunBeforeAnyProductIsOpened)
{
    const struct
    {
        const char* what;
        const char* line;
    } cases[] {
        { "update a product", "update Brisko --yes" },
        { "update every product", "update --yes" },
        { "update by id", "update SOMEID --yes" },
        { "list", "list" },
        { "list as JSON", "list --json" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Conditions conditions;
        conditions.lock.holdElsewhere (true);
        CliRig rig;
        auto product = rig.plugWired ("Brisko", 0x0109);

        EXPECT_EQ (rig.run (args (c.line)), ExitCode::failed);
        EXPECT_EQ (rig.console.errors, "varnok-update: " + anotherProgram + "\n");
        EXPECT_TRUE (product->received().empty()) << "no request reached the product";
        EXPECT_EQ (conditions.lock.takenCount(), 0);
    }
}

TEST (CommandLineLock, WithWaitTheUpdateStartsOnceTheOtherProgramLetsGo)
{
    Conditions conditions;
    conditions.lock.holdElsewhere (true);
    CliRig rig;
    auto product = rig.plugWired ("Brisko", 0x0109);

    // The other program lets go once this one has said that it waits.
    juce::Timer::callAfterDelay (10, [&]
    {
        // If the notice is not there yet, the lock would be free before the wait began and the run
        // could succeed without having waited. The failure is only recorded and the lock is still
        // let go, so the run does not sit out its 600 seconds.
        if (! rig.console.errors.contains ("Waiting up to 600 s"))
            ADD_FAILURE() << "let go before the wait was told: " << rig.console.errors;
        conditions.lock.holdElsewhere (false);
    });
    EXPECT_EQ (rig.run (args ("update Brisko --yes --wait 600")), ExitCode::done) << rig.console.errors;
    EXPECT_TRUE (rig.console.errors.startsWith (anotherProgram + " Waiting up to 600 s for it to finish.\n"))
        << rig.console.errors;
    EXPECT_TRUE (flashHoldsCarriedImage (*product, "Brisko"));
    EXPECT_EQ (conditions.lock.takenCount(), 1) << "the update took the lock in its turn";
    // The lock has been given back by the end of the run; takenCount() alone would not show a hold
    // left behind.
    EXPECT_EQ (conditions.lock.holdsHere(), 0);
}

// In both cases the lock stays held elsewhere, so the run fails either way and only the last line
// tells a timeout from an interruption.
TEST (CommandLineLock, TheWaitEndsAfterItsSecondsOrAtAnInterruption)
{
    struct Case
    {
        const char* what;
        bool interrupt;
        const char* lastLine;
    };
    const Case cases[] {
        { "its seconds pass", false, "varnok-update: Another program is updating a Varnok product on this computer.\n" },
        { "an interruption", true, "varnok-update: cancelled; nothing was written.\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Conditions conditions;
        conditions.lock.holdElsewhere (true);
        // Time moves only when the callback advances it, so the 30 seconds pass at once. From 1000
        // ms the clock jumps to 31000 ms, exactly the 30 s of --wait 30, so the wait has to end
        // when the limit is reached and not only once it is exceeded.
        platform::ManualClock clock { 1000 };
        CliRig rig;
        auto product = rig.plugWired ("Brisko", 0x0109);

        juce::Timer::callAfterDelay (10, [&]
        {
            // The clock stands still in this case, so only the interruption can end the wait.
            if (c.interrupt)
                ++rig.console.requests;
            else
                clock.advanceMs (30 * 1000);
        });
        EXPECT_EQ (rig.run (args ("update Brisko --yes --wait 30")), ExitCode::failed);
        // Only the end is compared, because the notice about waiting comes before it.
        EXPECT_TRUE (rig.console.errors.endsWith (c.lastLine)) << rig.console.errors;
        EXPECT_TRUE (product->received().empty());
    }
}

TEST (CommandLineDemoConditions, VirtualUpdatesHoldOffSleepAndKeepToThePowerCheckAndTheLock)
{
    struct Case
    {
        const char* what;
        double batteryPercent;
        bool lockHeldElsewhere;
        int exitCode;
        // Without the program's prefix, which is added in the comparison below; the successful
        // case leaves it empty and does not read it.
        juce::String error;
    };
    const Case cases[] {
        { "on a good battery", 50.0, false, ExitCode::done, {} },
        { "on a low battery", 7.0, false, ExitCode::failed, lowPowerLine },
        { "another program updates", 50.0, true, ExitCode::failed, anotherProgram },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Conditions conditions;
        conditions.power.onBattery (c.batteryPercent);
        conditions.lock.holdElsewhere (c.lockHeldElsewhere);

        wirelesstest::TempDirScope temporaryFolder;
        FakeConsole console;
        // The options hold pointers to both managers, so they are declared first and outlive the
        // updater that uses them.
        DeviceManager wired;
        RTXDeviceManager wireless;
        CommandLineUpdater::Options options;
        options.wiredTiming = quickWiredTiming();
        options.wirelessTiming.unitQuietMs = 300;
        options.wiredManager = &wired;
        options.wirelessManager = &wireless;
        // No failure is staged, so a failed exit here comes from the battery or the lock.
        options.demoFailure = DemoFailure::none;
        options.demoAtRealPace = false;

        EXPECT_EQ (CommandLineUpdater (console, options).run (args ("--demo update Brisko --yes")), c.exitCode)
            << console.errors;
        if (c.exitCode == ExitCode::done)
        {
            EXPECT_TRUE (console.output.contains ("the Brisko runs firmware 1.1.0")) << console.output;
            const auto requests = conditions.inhibitor.requests();
            // Stops the test on a wrong count, since the first entry is read next.
            ASSERT_EQ (requests.size(), 1u);
            EXPECT_EQ (requests[0].who, "Varnok Firmware Updater");
            EXPECT_EQ (requests[0].why, "Updating the firmware of the Brisko");
            EXPECT_TRUE (conditions.inhibitor.held().empty()) << "let go once the update ended";
            EXPECT_EQ (conditions.lock.takenCount(), 1);
        }
        else
        {
            EXPECT_TRUE (console.errors.contains ("varnok-update: " + c.error + "\n")) << console.errors;
            EXPECT_TRUE (conditions.inhibitor.requests().empty());
            // This holds for the low battery too, where the lock was free: the power check refuses
            // before the lock is taken.
            EXPECT_EQ (conditions.lock.takenCount(), 0);
        }
    }
}
} // namespace cliconditions
