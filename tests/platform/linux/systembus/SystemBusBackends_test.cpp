// The Linux backends that talk to the system bus, against a bus of the
// test's own with python-dbusmock playing logind and UPower.
#include "platform/Event.h"
#include "platform/PowerSource.h"
#include "platform/SleepInhibitor.h"
#include "support/linux/SystemBusMock.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
// Polls every 2 ms for up to 30 seconds, because the bus and its services answer in their own
// time. The condition is tested before the clock, so it gets a last look after the final sleep. It
// runs many times and must bear being repeated.
bool eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

using Inhibitors = std::vector<testsupport::SystemBusMock::Inhibitor>;

Inhibitors inhibitorsOf(testsupport::SystemBusMock& bus)
{
    Inhibitors list;
    // EXPECT because ASSERT can't be used in a function that returns a value. A failed listing may
    // leave the list empty, which a caller waiting for release would take for success; the
    // recorded failure still fails the test.
    EXPECT_TRUE(bus.listInhibitors(list));
    return list;
}

// Run only as the child of the test below: takes an inhibitor and waits to
// be killed.
TEST(LogindChild, DISABLED_HoldsAnInhibitorUntilKilled)
{
    // The DISABLED_ prefix keeps this out of ordinary runs; the parent test asks for it by filter
    // and flag. Nothing sets the event, so the wait doesn't end and held is not destroyed before
    // the kill.
    std::string failure;
    auto held = platform::systemSleepInhibitorBackend().inhibit("Child", "Killed while holding", failure);
    ASSERT_NE(held, nullptr) << failure;
    platform::Event never(platform::Event::Reset::manual);
    never.wait(platform::kWaitForever);
}

TEST(LogindInhibitor, TakesABlockingLockForSleepShutdownAndIdleThatLastsAsLongAsItsDescriptor)
{
    testsupport::SystemBusMock bus;
    ASSERT_TRUE(bus.ready()) << bus.failure();
    ASSERT_TRUE(bus.startTemplate("logind", "org.freedesktop.login1")) << bus.failure();

    std::string failure;
    auto held = platform::systemSleepInhibitorBackend().inhibit("Varnok Firmware Updater",
                                                                "Updating the firmware of the Brisko", failure);
    ASSERT_NE(held, nullptr) << failure;
    auto list = inhibitorsOf(bus);
    // Exactly one entry: sleep, shutdown and idle are covered by a single lock, not by three.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].what, "sleep:shutdown:idle");
    EXPECT_EQ(list[0].who, "Varnok Firmware Updater");
    EXPECT_EQ(list[0].why, "Updating the firmware of the Brisko");
    EXPECT_EQ(list[0].mode, "block");

    // Dropping the handle is the whole release. The service learns of it a little later, hence the
    // polling.
    held.reset();
    EXPECT_TRUE(eventually([&] { return inhibitorsOf(bus).empty(); })) << "released with its descriptor";

    // A program that dies releases it too: the system closes the descriptor.
    juce::ChildProcess child;
    // Starts this same test program again, so the lock is held by a separate process that can be
    // killed without ending the test.
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    ASSERT_TRUE(child.start(juce::StringArray{ self, "--gtest_filter=LogindChild.*", "--gtest_also_run_disabled_tests" },
                            0));
    // The lock must be seen before the kill; otherwise an empty list afterwards would prove
    // nothing.
    ASSERT_TRUE(eventually([&] { return inhibitorsOf(bus).size() == 1; })) << "the child never took one";
    // A killed process runs no destructors, so the release can only come from the system closing
    // its descriptors.
    ASSERT_TRUE(child.kill());
    child.waitForProcessToFinish(30000);
    EXPECT_TRUE(eventually([&] { return inhibitorsOf(bus).empty(); })) << "still held after its holder died";
}

// Goes through two different failures, first no bus at all and then a bus on which nobody plays
// logind. Both give a null handle, and the text must tell them apart.
TEST(LogindInhibitor, WithoutABusOrLogindItSaysWhyAndHoldsNothing)
{
    std::string failure;
    // The test main points the system bus at a socket that does not exist.
    EXPECT_EQ(platform::systemSleepInhibitorBackend().inhibit("w", "y", failure), nullptr);
    EXPECT_NE(failure.find("no system bus"), std::string::npos) << failure;

    testsupport::SystemBusMock bus;
    ASSERT_TRUE(bus.ready()) << bus.failure();
    // Cleared so that the checks below see only what the second attempt wrote.
    failure.clear();
    EXPECT_EQ(platform::systemSleepInhibitorBackend().inhibit("w", "y", failure), nullptr);
    EXPECT_NE(failure.find("logind refused"), std::string::npos) << failure;
    EXPECT_NE(failure.find("org.freedesktop.login1"), std::string::npos) << "names what is missing: " << failure;
}

// Follows one backend object from no bus, through a bus without UPower, to a running UPower and
// its end. An early failure must therefore not stick: later calls have to find the bus once it is
// there.
TEST(UPowerSource, ReadsTheSourceAndTheChargeAndHearsEachChange)
{
    auto& power = platform::systemPowerBackend();
    {
        const auto noBus = power.read();
        EXPECT_FALSE(noBus.onBattery);
        EXPECT_FALSE(noBus.batteryKnown);
        EXPECT_EQ(power.watch([] {}), nullptr) << "nothing to watch without a bus";
    }

    testsupport::SystemBusMock bus;
    ASSERT_TRUE(bus.ready()) << bus.failure();
    EXPECT_FALSE(power.read().batteryKnown) << "a bus without UPower";

    // Atomic because the callback arrives on another thread: the test thread only sleeps and polls
    // meanwhile.
    std::atomic<int> changes{ 0 };
    // Set up before UPower exists, so the watch must also notice the service appearing and later
    // vanishing.
    auto watch = power.watch([&] { ++changes; });
    ASSERT_NE(watch, nullptr);

    ASSERT_TRUE(bus.startTemplate("upower", "org.freedesktop.UPower")) << bus.failure();
    ASSERT_TRUE(eventually([&] { return changes > 0; })) << "UPower's start is a change";
    {
        const auto desktop = power.read();
        EXPECT_FALSE(desktop.onBattery);
        EXPECT_FALSE(desktop.batteryKnown) << "the display device is not present until set up";
    }

    // One change made on the mock and the status that read() must give after it.
    struct Step
    {
        const char* what;
        std::function<bool()> change;
        platform::PowerStatus expected;
    };
    // The steps build on each other and their order matters: unplugging still expects the 7 % set
    // one step earlier, and taking the battery out still expects mains power from the step that
    // plugged it back in.
    const Step steps[] = {
        { "battery at 7 %, on mains", [&] { return bus.setBattery(7.0); }, { false, true, 7.0 } },
        { "unplugged from mains", [&] { return bus.setOnBattery(true); }, { true, true, 7.0 } },
        { "back on mains", [&] { return bus.setOnBattery(false); }, { false, true, 7.0 } },
        { "charged to 50 %", [&] { return bus.setBattery(50.0); }, { false, true, 50.0 } },
        { "battery taken out", [&] { return bus.setBattery(50.0, false); }, { false, false, 0.0 } },
    };
    for (const auto& step : steps)
    {
        // Counted before the change is made, since the signal may arrive before step.change()
        // returns.
        const int before = changes;
        ASSERT_TRUE(step.change()) << step.what;
        EXPECT_TRUE(eventually([&] { return changes > before; })) << step.what << ": no change heard";
        // Read only after the change was heard, when the new values should be visible to a
        // listener that reacts to the callback.
        const auto now = power.read();
        EXPECT_EQ(now.onBattery, step.expected.onBattery) << step.what;
        EXPECT_EQ(now.batteryKnown, step.expected.batteryKnown) << step.what;
        // The percentage has no meaning without a known battery, so the 0.0 in the last step is
        // not compared.
        if (step.expected.batteryKnown)
            EXPECT_DOUBLE_EQ(now.batteryPercent, step.expected.batteryPercent) << step.what;
    }

    // UPower going away is a change too, and then nothing is known.
    const int before = changes;
    // Ends only the mock service; the bus stays up, so this differs from the case without a bus at
    // the start.
    bus.stopTemplate("upower");
    EXPECT_TRUE(eventually([&] { return changes > before; }));
    EXPECT_FALSE(power.read().batteryKnown);
}
} // namespace
