// The device thread's passes, timing and reports. Time is a ManualClock that
// the thread's own 100 ms sleeps move on, so many seconds pass in an instant.
#include "WiredTestRig.h"

#include "usb/BriskoUpdater.h"
#include "usb/HidDeviceThread.h"

#include <gtest/gtest.h>

#include <cerrno>

using sim::VirtualWiredProduct;
using wiredtest::commandsOf;
using wiredtest::eventually;

namespace
{
class RecordingListener final : public HidDeviceThreadListener
{
public:
    void updateFinished(bool success) override
    {
        std::lock_guard<std::mutex> l(lock);
        finished.push_back(success);
    }
    void devicePresenceChanged(bool present) override
    {
        std::lock_guard<std::mutex> l(lock);
        presence.push_back(present);
    }
    std::vector<bool> presenceReports() const
    {
        std::lock_guard<std::mutex> l(lock);
        return presence;
    }
    std::vector<bool> finishReports() const
    {
        std::lock_guard<std::mutex> l(lock);
        return finished;
    }

private:
    mutable std::mutex lock;
    std::vector<bool> presence, finished;
};

class DeviceThread : public ::testing::Test
{
protected:
    DeviceThread() { updater.timeLimits.reportMs = 1; }
    ~DeviceThread() override
    {
        if (thread != nullptr)
            thread->stopThread(5000);
    }

    void start(int mode)
    {
        startTick = clock.tickMs();
        thread = std::make_unique<HidDeviceThread>(&updater, &progress, &listener, mode);
        thread->startThread();
    }

    /** Lets the thread run until the clock has moved on by ms. */
    void runFor(std::uint32_t ms)
    {
        const auto until = clock.tickMs() + ms;
        ASSERT_TRUE(eventually([&] { return clock.tickMs() >= until; }));
    }

    bool presenceReportsBecome(const std::vector<bool>& expected)
    {
        return eventually([&] { return listener.presenceReports() == expected; });
    }

    std::shared_ptr<VirtualWiredProduct> plugged(bool inBootloader, std::uint16_t versionWord = 0x0100)
    {
        auto p = rig.makeProduct("Brisko", versionWord);
        if (inBootloader)
            p->startInBootloader();
        p->plugIn();
        return p;
    }

    std::uint32_t tickOfFirst(const VirtualWiredProduct& p, std::uint8_t command)
    {
        for (const auto& r : p.received())
            if (r.command == command && r.reportId == 2)
                return r.tickMs;
        ADD_FAILURE() << "never received " << command;
        return 0;
    }

    platform::ManualClock clock{ 5000 };
    wiredtest::WiredRig rig;
    BriskoUpdater updater;
    std::atomic<int> progress{ 0 };
    RecordingListener listener;
    std::uint32_t startTick = 0;
    std::unique_ptr<HidDeviceThread> thread;
};

//==============================================================================
TEST_F(DeviceThread, WatchWithNothingConnectedReportsOnceAtItsFirstPass)
{
    start(HidDeviceThread::watchMode);
    runFor(3000);
    EXPECT_EQ(listener.presenceReports(), std::vector<bool>{ false });
    EXPECT_EQ(progress.load(), -1);
    EXPECT_FALSE(thread->applicationModePresent);
    EXPECT_FALSE(thread->bootloaderModePresent);
}

TEST_F(DeviceThread, WatchReadsTheApplicationsReleaseNumber)
{
    auto product = plugged(false, 0x0123);
    start(HidDeviceThread::watchMode);
    ASSERT_TRUE(presenceReportsBecome({ true }));
    runFor(1000);
    EXPECT_EQ(listener.presenceReports(), std::vector<bool>{ true });
    EXPECT_TRUE(thread->applicationModePresent);
    EXPECT_EQ(updater.firmwareVersion, (VersionTriple{ 1, 2, 3 }));
    EXPECT_TRUE(product->received().empty());
}

TEST_F(DeviceThread, WatchFindsTheBootloaderAndAsksItsVersion)
{
    auto product = plugged(true, 0x0201);
    start(HidDeviceThread::watchMode);
    ASSERT_TRUE(presenceReportsBecome({ true }));
    runFor(1000);
    EXPECT_EQ(listener.presenceReports(), std::vector<bool>{ true });
    EXPECT_TRUE(thread->bootloaderModePresent);
    EXPECT_FALSE(thread->applicationModePresent);
    EXPECT_EQ(updater.firmwareVersion, (VersionTriple{ 2, 0, 1 }));
    EXPECT_EQ(updater.pageSize, 1024);
    EXPECT_EQ(commandsOf(*product), (std::vector<std::string>{ "V", "I" }));

    product->unplug();
    ASSERT_TRUE(presenceReportsBecome({ true, false }));
    runFor(1000);
    EXPECT_EQ(listener.presenceReports(), (std::vector<bool>{ true, false }));
    EXPECT_TRUE(updater.firmwareVersion.isNone());
}

TEST_F(DeviceThread, WatchFollowsTheProductFromApplicationToBootloader)
{
    auto product = plugged(false);
    start(HidDeviceThread::watchMode);
    ASSERT_TRUE(presenceReportsBecome({ true }));

    product->unplug();
    ASSERT_TRUE(presenceReportsBecome({ true, false }));
    product->startInBootloader();
    product->plugIn();
    ASSERT_TRUE(presenceReportsBecome({ true, false, true }));
    EXPECT_TRUE(thread->bootloaderModePresent);

    // While the bootloader is there the application is not looked for.
    auto second = plugged(false);
    runFor(2000);
    EXPECT_EQ(listener.presenceReports(), (std::vector<bool>{ true, false, true }));
    EXPECT_FALSE(thread->applicationModePresent);

    // Once it goes, the application is found in the same pass.
    product->unplug();
    ASSERT_TRUE(presenceReportsBecome({ true, false, true, false, true }));
    EXPECT_TRUE(thread->applicationModePresent);
}

//==============================================================================
TEST_F(DeviceThread, UpdateFromApplicationModeSettlesTwoSecondsBeforeTheFirstCommand)
{
    auto product = plugged(false);
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));

    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ true });
    EXPECT_EQ(progress.load(), 100);
    EXPECT_TRUE(product->flashEquals(updater.image, updater.imageSize));

    const auto commands = commandsOf(*product);
    EXPECT_EQ(commands.front(), "R0");
    EXPECT_EQ(commands[1], "V");
    EXPECT_EQ(commands.back(), "R2");

    std::uint32_t bootloaderArrival = 0;
    for (const auto& p : product->pluggings())
        if (p.plugged && p.mode == VirtualWiredProduct::Mode::bootloader)
            bootloaderArrival = p.tickMs;
    ASSERT_NE(bootloaderArrival, 0u);
    EXPECT_GE(tickOfFirst(*product, 'V') - bootloaderArrival, 2000u);

    // It came back as the application that the program carries.
    ASSERT_TRUE(thread->waitForThreadToExit(5000));  // the thread's last act closes the device
    ASSERT_TRUE(eventually([&] { return product->reEnumerateIfDue(); }));
    EXPECT_EQ(product->mode(), VirtualWiredProduct::Mode::application);
    ASSERT_TRUE(updater.openDevice(true));
    EXPECT_EQ(updater.firmwareVersion, updater.imageVersion);
}

TEST_F(DeviceThread, UpdateOfAProductInItsBootloaderStartsAtTheFirstPass)
{
    auto product = plugged(true);
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));

    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ true });
    EXPECT_LT(tickOfFirst(*product, 'V') - startTick, 100u);
    EXPECT_EQ(commandsOf(*product).front(), "V");
    EXPECT_TRUE(product->flashEquals(updater.image, updater.imageSize));
}

TEST_F(DeviceThread, UpdateWithNothingConnectedFailsAfterTheArrivalLimit)
{
    // Unplugged just as the update was asked for.
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));

    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ false });
    EXPECT_EQ(progress.load(), 100);
    EXPECT_GE(clock.tickMs() - startTick, 60000u);
    EXPECT_LT(clock.tickMs() - startTick, 61000u);
    EXPECT_TRUE(listener.presenceReports().empty());
}

TEST_F(DeviceThread, UpdateGoesOnWhenTheProductComesBackWithinTheArrivalLimit)
{
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->startInBootloader();
    // Plugged in by the thread's own search once 50 s have passed, so that
    // the clock the thread moves on cannot run past the limit first.
    bool pluggedIn = false;
    rig.setOnProbe([&] {
        if (!pluggedIn && clock.tickMs() - startTick >= 50000)
        {
            product->plugIn();
            pluggedIn = true;
        }
    });
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));
    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ true });
    EXPECT_TRUE(product->flashEquals(updater.image, updater.imageSize));
    rig.setOnProbe(nullptr);
}

TEST_F(DeviceThread, StoppedBeforeAnyAttemptReportsAFailure)
{
    start(HidDeviceThread::updateMode);
    runFor(3000);
    EXPECT_TRUE(thread->isThreadRunning());
    EXPECT_EQ(progress.load(), -1);

    ASSERT_TRUE(thread->stopThread(5000));
    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ false });
}

TEST_F(DeviceThread, ProductStuckInItsApplicationFailsAfterTheArrivalLimit)
{
    auto product = plugged(false);
    product->setSilent(true);  // takes the restart command, does nothing
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));

    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ false });
    EXPECT_EQ(progress.load(), 100);
    EXPECT_GE(clock.tickMs() - startTick, 60000u);
    EXPECT_TRUE(rig.traced("Reset failed"));
}
struct RefusedOpenCase
{
    const char* what;
    bool inBootloader;
    VersionTriple version;
};

void PrintTo(const RefusedOpenCase& c, std::ostream* os) { *os << c.what; }

class DeviceThreadRefusedOpen : public DeviceThread, public ::testing::WithParamInterface<RefusedOpenCase>
{
};

TEST_P(DeviceThreadRefusedOpen, AProductThatCannotBeOpenedYetIsReportedOnceItOpens)
{
    // Just after plugging in, the node may be listed before its access
    // rights are in place.
    rig.refuseOpens(EACCES);
    auto product = plugged(GetParam().inBootloader, 0x0123);
    start(HidDeviceThread::watchMode);
    runFor(1000);
    EXPECT_EQ(listener.presenceReports(), std::vector<bool>{ false });

    rig.refuseOpens(0);
    ASSERT_TRUE(presenceReportsBecome({ false, true }));
    EXPECT_EQ(updater.firmwareVersion, GetParam().version) << "its version was read";
}

INSTANTIATE_TEST_SUITE_P(Modes, DeviceThreadRefusedOpen,
                         ::testing::Values(RefusedOpenCase{ "application", false, VersionTriple{ 1, 2, 3 } },
                                           RefusedOpenCase{ "bootloader", true, VersionTriple{ 1, 2, 3 } }),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(DeviceThread, StopEndsAReadThatWaitsForASilentBootloader)
{
    // Reads wait their full real limit here: only the stop request can end
    // one early.
    updater.timeLimits.reportMs = kHidIoLimitMs;
    auto product = plugged(true);
    product->setSilent(true);
    start(HidDeviceThread::watchMode);
    ASSERT_TRUE(eventually([&] { return commandsOf(*product) == std::vector<std::string>{ "V" }; }));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(thread->stopThread(500)) << "the thread had to be killed";
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kHidIoLimitMs / 2));
}
} // namespace
