// The device thread's passes, timing and reports. Time is a ManualClock that
// the thread's own 100 ms sleeps move on, so many seconds pass in an instant.
#include "WiredTestRig.h"

#include "usb/BriskoUpdater.h"
#include "usb/HidDeviceThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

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
    void reset()
    {
        std::lock_guard<std::mutex> l(lock);
        presence.clear();
        finished.clear();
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

    // It came back as the application that the program carries, and the
    // thread read it so before it called the update a success.
    EXPECT_EQ(product->mode(), VirtualWiredProduct::Mode::application);
    EXPECT_TRUE(product->isPlugged());
    EXPECT_EQ(updater.failure.load(), CFirmwareUpdater::Failure::none);
    EXPECT_EQ(updater.firmwareVersion, updater.imageVersion);
    EXPECT_TRUE(rig.traced("Version read back: 1.1.0"));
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
    // The thread moves the test's clock itself as it waits for the product;
    // it is held at a search 3 s in, so that the arrival limit cannot pass
    // while this test is not looking, until the stop request lets it go.
    std::atomic<bool> held{ false };
    rig.setOnProbe([&] {
        if (clock.tickMs() - startTick < 3000)
            return;
        held = true;
        while (!thread->threadShouldExit())
            std::this_thread::yield();
    });
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return held.load(); }));
    EXPECT_TRUE(thread->isThreadRunning());
    EXPECT_EQ(progress.load(), -1);

    ASSERT_TRUE(thread->stopThread(5000));
    rig.setOnProbe(nullptr);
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
//==============================================================================
// After the restart of the application, the thread waits for the product and
// reads its version; only the carried version makes the update a success.

/** The tick at which the bootloader was told to restart the application. */
std::uint32_t restartTick(const VirtualWiredProduct& product)
{
    for (const auto& r : product.received())
        if (r.mode == VirtualWiredProduct::Mode::bootloader && r.reportId == 2 && r.command == 'R')
            return r.tickMs;
    ADD_FAILURE() << "the application was never restarted";
    return 0;
}

TEST_F(DeviceThread, ProductThatNeverComesBackFailsAtTheReadBackLimitNotBefore)
{
    auto product = plugged(true);
    product->setReturn(VirtualWiredProduct::Return::never);
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));

    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ false });
    EXPECT_EQ(updater.failure.load(), CFirmwareUpdater::Failure::didNotComeBack);
    EXPECT_EQ(progress.load(), 100) << "the ring stays full while the thread waits";
    const auto waited = clock.tickMs() - restartTick(*product);
    EXPECT_GE(waited, 30000u);
    EXPECT_LT(waited, 31000u);
    EXPECT_TRUE(rig.traced("Did not come back"));
    EXPECT_TRUE(product->flashEquals(updater.image, updater.imageSize)) << "written, but never seen running";
}

TEST_F(DeviceThread, ProductUnpluggedWhileItRestartsFailsAtTheLimitAndIsReadIfItComesBackInTime)
{
    struct Case
    {
        const char* what;
        std::uint32_t backAfterMs;  // after the restart; 0: never
        bool succeeded;
        CFirmwareUpdater::Failure failure;
    };
    for (const auto& c : { Case{ "stays away", 0, false, CFirmwareUpdater::Failure::didNotComeBack },
                           Case{ "plugged in again after 20 s", 20000, true, CFirmwareUpdater::Failure::none } })
    {
        SCOPED_TRACE(c.what);
        listener.reset();
        auto product = plugged(true);
        // Pulled just as it restarts; plugged in again (by the thread's own
        // search, so that the clock cannot run past the moment first).
        bool pulled = false;
        rig.setOnProbe([&] {
            const auto commands = commandsOf(*product);
            if (!pulled && !commands.empty() && commands.back() == "R2")
            {
                product->unplug();
                pulled = true;
            }
            if (pulled && c.backAfterMs != 0 && !product->isPlugged()
                && clock.tickMs() - restartTick(*product) >= c.backAfterMs)
                product->plugIn();
        });
        start(HidDeviceThread::updateMode);
        ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));
        ASSERT_TRUE(thread->stopThread(5000));
        rig.setOnProbe(nullptr);

        EXPECT_TRUE(pulled);
        EXPECT_EQ(listener.finishReports(), std::vector<bool>{ c.succeeded });
        EXPECT_EQ(updater.failure.load(), c.failure);
        if (c.backAfterMs == 0)
            EXPECT_GE(clock.tickMs() - restartTick(*product), 30000u);
        product->unplug();
    }
}

TEST_F(DeviceThread, ABootloaderStillListedJustAfterItsRestartIsNotTakenForItsReturn)
{
    // This product lets the host see its bootloader for a few more passes
    // after the restart command before it comes back as the application
    // (the rig does not switch it: it is not among the rig's products).
    auto product = VirtualWiredProduct::createForProduct(rig.bus, "Brisko", 0x0100);
    product->setAutomaticReEnumeration(false);
    product->startInBootloader();
    product->plugIn();
    int passesListed = 0;
    rig.setOnProbe([&] {
        if (product->reEnumerationPending() && ++passesListed > 10)
            product->reEnumerateIfDue();
    });
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));
    ASSERT_TRUE(thread->stopThread(5000));
    rig.setOnProbe(nullptr);

    EXPECT_GT(passesListed, 10);
    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ true });
    EXPECT_EQ(updater.failure.load(), CFirmwareUpdater::Failure::none);
    product->unplug();
}

TEST_F(DeviceThread, ABootloaderThatLeavesAndComesBackIsToldAtOnce)
{
    // It goes off the bus at its restart and comes up in its bootloader
    // again a pass later (not among the rig's products: switched here).
    auto product = VirtualWiredProduct::createForProduct(rig.bus, "Brisko", 0x0100);
    product->setAutomaticReEnumeration(false);
    product->startInBootloader();
    product->plugIn();
    int passesAway = 0;
    rig.setOnProbe([&] {
        if (product->reEnumerationPending())
            product->unplug();
        else if (!product->isPlugged() && ++passesAway == 3)
        {
            product->startInBootloader();
            product->plugIn();
        }
    });
    start(HidDeviceThread::updateMode);
    ASSERT_TRUE(eventually([&] { return !listener.finishReports().empty(); }));
    ASSERT_TRUE(thread->stopThread(5000));
    rig.setOnProbe(nullptr);

    EXPECT_EQ(listener.finishReports(), std::vector<bool>{ false });
    EXPECT_EQ(updater.failure.load(), CFirmwareUpdater::Failure::cameBackInBootloader);
    EXPECT_LT(clock.tickMs() - restartTick(*product), 1000u) << "not only at the limit";
    product->unplug();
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
