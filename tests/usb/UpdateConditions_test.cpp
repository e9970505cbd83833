// The wired device manager's part in an update's conditions, on simulated
// stand-ins of the system: the products' lock and the sleep inhibitor are
// held for exactly the span of an update, however it ends, and another
// program's update keeps the watch away from the product.
#include "WiredTestRig.h"

#include "platform/UpdateHold.h"
#include "platform/simulated/SimulatedUpdateConditions.h"
#include "support/MessageLoop.h"
#include "usb/DeviceManager.h"

#include <gtest/gtest.h>

using sim::VirtualWiredProduct;
using testsupport::pumpUntil;

namespace
{
// Keeps every reported state in the order told and ignores which product it was about. Comparing
// the whole list is stricter than looking at the last entry: a false before the true, or the same
// true told twice, would not equal { true }.
class ConnectionLog final : public DeviceManagerListener
{
public:
    void deviceConnectionChanged(const juce::String&, bool connected) override{ connections.push_back(connected); }
    std::vector<bool> connections;
};

// The order of the members matters. The two scoped selections come after the lock and the
// inhibitor they point to, so they are destroyed first and the simulated objects are never
// selected once they are gone. A DeviceManager made inside a test is gone before any of these
// members.
class WiredUpdateConditions : public ::testing::Test
{
protected:
    // The warning about sleep is given once and that memory lies outside the fixture, so it is
    // cleared for each test. Otherwise a warning given in an earlier test could leave the last
    // test here counting 0 lines instead of 1.
    WiredUpdateConditions() { platform::resetUpdateHoldWarnings(); }

    platform::ManualClock clock{ 1000 };
    wiredtest::WiredRig rig;
    platform::SimulatedProductLock lock;
    platform::SimulatedSleepInhibitor inhibitor;
    platform::ScopedProductLockBackend useLock{ lock };
    platform::ScopedSleepInhibitorBackend useInhibitor{ inhibitor };
};

TEST_F(WiredUpdateConditions, LockAndInhibitorAreHeldFromTheStartOfTheUpdateUntilItEndsHoweverItEnds)
{
    struct Case
    {
        const char* what;
        // Says whether the next field counts at all: an empty initialiser still yields some value
        // of the enumeration, so the successful case cannot be expressed by misbehaviour alone.
        bool misbehaves;
        VirtualWiredProduct::Misbehaviour misbehaviour;
        bool succeeds;
    };
    const Case cases[] = {
        { "it succeeds", false, {}, true },
        { "the bootloader refuses an erase", true, VirtualWiredProduct::Misbehaviour::refuseAnErase, false },
        { "the product vanishes mid-write", true, VirtualWiredProduct::Misbehaviour::vanishMidWrite, false },
    };
    for (const auto& c : cases)
    {
        auto product = rig.makeProduct("Brisko", 0x0100);
        if (c.misbehaves)
            product->misbehaveOnce(c.misbehaviour);
        product->plugIn();
        // The lock and the inhibitor serve all the cases and their counts only grow, so each case
        // compares with the numbers found at its own start rather than with zero.
        const int takenBefore = lock.takenCount();
        const auto askedBefore = inhibitor.requests().size();
        DeviceManager manager;
        ConnectionLog log;
        manager.listeners.add(&log);
        ASSERT_TRUE(manager.startWatching("Brisko"));
        ASSERT_TRUE(pumpUntil([&] { return log.connections == std::vector<bool> { true }; })) << c.what;
        EXPECT_EQ(lock.takenCount(), takenBefore) << c.what << ": a watch holds nothing";
        EXPECT_EQ(inhibitor.requests().size(), askedBefore) << c.what;

        manager.startUpdate();
        // From the moment it starts, before the product is told anything.
        EXPECT_EQ(lock.holdsHere(), 1) << c.what;
        // Fatal on failure, because the next two checks index the first held request.
        ASSERT_EQ(inhibitor.held().size(), 1u) << c.what;
        EXPECT_EQ(inhibitor.held()[0].who, "Varnok Firmware Updater");
        EXPECT_EQ(inhibitor.held()[0].why, "Updating the firmware of the Brisko");

        // Nothing is pumped between this wait and the checks for released holds, so both must
        // already be given back when updateComplete reads true.
        ASSERT_TRUE(pumpUntil([&] { return manager.updateComplete.load(); })) << c.what;
        EXPECT_EQ(manager.updateSucceeded.load(), c.succeeds) << c.what;
        EXPECT_EQ(lock.holdsHere(), 0) << c.what << ": given back when it ended";
        EXPECT_TRUE(inhibitor.held().empty()) << c.what;

        // The log is declared after the manager and is therefore destroyed first; it has to leave
        // the listener list while it still exists.
        manager.listeners.remove(&log);
        // The rig keeps its own pointer to each product it makes, so letting the local one go does
        // not take the product off the bus. Unplugging leaves the next case with just its own
        // Brisko.
        product->unplug();
    }
}

// Covers the two ways an update can end without reaching its result: its thread is stopped, or the
// manager is destroyed. The checks follow directly, without pumping, so both ways have to release
// the lock and the inhibitor before they return.
TEST_F(WiredUpdateConditions, AnUpdateStoppedBeforeItsEndOrAManagerThatGoesGivesBothBack)
{
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->plugIn();
    {
        DeviceManager manager;
        ASSERT_TRUE(manager.startWatching("Brisko"));
        manager.startUpdate();
        // Without proof that the lock was held, the zero expected below would show nothing.
        ASSERT_EQ(lock.holdsHere(), 1);
        // The window being closed in the middle: the program's end.
        manager.stopDeviceThread();
        EXPECT_EQ(lock.holdsHere(), 0);
        EXPECT_TRUE(inhibitor.held().empty());
    }
    {
        // Held by pointer so that the manager can be destroyed at a chosen line while the lock and
        // the inhibitor are still there to be asked.
        auto manager = std::make_unique<DeviceManager>();
        ASSERT_TRUE(manager->startWatching("Brisko"));
        manager->startUpdate();
        ASSERT_EQ(lock.holdsHere(), 1);
        manager.reset();
        EXPECT_EQ(lock.holdsHere(), 0);
        EXPECT_TRUE(inhibitor.held().empty());
    }
}

TEST_F(WiredUpdateConditions, WhileAnotherProgramUpdatesTheWatchLeavesTheProductAloneAndNoUpdateStarts)
{
    // In its bootloader, a product is asked for its version and page size as
    // soon as a watch finds it.
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->startInBootloader();
    product->plugIn();
    // Set before the manager exists, so that even the first look of the watch finds the lock
    // taken.
    lock.holdElsewhere(true);

    DeviceManager manager;
    ConnectionLog log;
    manager.listeners.add(&log);
    ASSERT_TRUE(manager.startWatching("Brisko"));
    ASSERT_TRUE(pumpUntil([&] { return ! log.connections.empty(); }));
    EXPECT_FALSE(log.connections.back()) << "left alone, the product counts as absent";
    EXPECT_TRUE(manager.anotherProgramUpdating);
    EXPECT_TRUE(product->received().empty()) << "nothing was sent to it";

    // Asked anyway(the other program took the lock just before): nothing runs.
    manager.startUpdate();
    // Read straight after the call: the refusal is settled inside startUpdate(). It shows as an
    // update that is complete but not successful, with the cause in failure, and no device thread
    // remains.
    EXPECT_TRUE(manager.updateComplete);
    EXPECT_FALSE(manager.updateSucceeded);
    EXPECT_EQ(manager.updater->failure.load(), CFirmwareUpdater::Failure::anotherProgramUpdating);
    EXPECT_EQ(manager.thread, nullptr);
    EXPECT_TRUE(inhibitor.requests().empty()) << "no sleep held off for an update that does not run";
    EXPECT_TRUE(product->received().empty());

    // Watching again: the product is found once the other program lets go.
    log.connections.clear();
    ASSERT_TRUE(manager.startWatching("Brisko"));
    ASSERT_TRUE(pumpUntil([&] { return ! log.connections.empty(); }));
    EXPECT_TRUE(product->received().empty());
    lock.holdElsewhere(false);
    // The list already holds the false of the new watch, so the wait is for the last entry to turn
    // true.
    ASSERT_TRUE(pumpUntil([&] { return ! log.connections.empty() && log.connections.back(); }));
    EXPECT_FALSE(manager.anotherProgramUpdating);
    EXPECT_FALSE(product->received().empty()) << "it is asked for its version now";

    // Another program begins while this one watches: the watch lets go.
    lock.holdElsewhere(true);
    ASSERT_TRUE(pumpUntil([&] { return ! log.connections.back(); }));
    EXPECT_TRUE(manager.anotherProgramUpdating);
    // Counted only after the loss has been reported, then compared after 50 ms of pumping, so a
    // command sent late by the watch would show up as a larger count.
    const auto sent = product->received().size();
    testsupport::pumpFor(50);
    EXPECT_EQ(product->received().size(), sent) << "nothing more is sent while the other program updates";
    manager.listeners.remove(&log);
}

TEST_F(WiredUpdateConditions, AnUpdateGoesOnWithoutSleepHeldOffAndSaysSoOnce)
{
    inhibitor.refuse("no system bus (No such file or directory)");
    auto product = rig.makeProduct("QZ-3", 0x0100);
    product->plugIn();
    DeviceManager manager;
    for (int update = 0; update < 2; ++update)
    {
        ASSERT_TRUE(manager.startWatching("QZ-3"));
        manager.startUpdate();
        ASSERT_TRUE(pumpUntil([&] { return manager.updateComplete.load(); })) << update;
        EXPECT_TRUE(manager.updateSucceeded) << update;
    }
    const auto traces = rig.traces();
    EXPECT_EQ(std::count(traces.begin(), traces.end(),
                           "Sleep could not be held off during the update: no system bus (No such file or directory)."),
               1);
    EXPECT_EQ(inhibitor.requests().size(), 2u) << "each update asks again";
}

TEST_F(WiredUpdateConditions, TheSystemIsToldTheProductAlsoWhenTheWatchStoppedBeforeTheUpdate)
{
    // As the version page and the command line start an update: the watch
    // is stopped first, which forgets the watched product's name.
    auto product = rig.makeProduct("Varnok Camtrel XR", 0x0100);
    product->plugIn();
    DeviceManager manager;
    ASSERT_TRUE(manager.startWatching("Varnok Camtrel XR"));
    ASSERT_TRUE(pumpUntil([&] { return manager.devicePresent.load(); }));
    manager.stopDeviceThread();
    ASSERT_TRUE(manager.productName.isEmpty());

    manager.startUpdate();
    ASSERT_EQ(inhibitor.held().size(), 1u);
    EXPECT_EQ(inhibitor.held()[0].why, "Updating the firmware of the Varnok Camtrel XR");
    ASSERT_TRUE(pumpUntil([&] { return manager.updateComplete.load(); }));
    EXPECT_TRUE(manager.updateSucceeded);
}
} // namespace
