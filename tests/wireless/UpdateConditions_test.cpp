// The wireless device manager's part in an update's conditions, on simulated
// stand-ins of the system: the products' lock and the sleep inhibitor are
// held for exactly the span of an update, however it ends, and another
// program's update keeps this one away from the radio module.
#include "WirelessTestSupport.h"

#include "platform/UpdateHold.h"
#include "platform/simulated/SimulatedHid.h"
#include "platform/simulated/SimulatedUpdateConditions.h"
#include "resources/FwuImages.h"
#include "sim/VirtualSkylet.h"
#include "wireless/RTXDeviceManager.h"

#include <gtest/gtest.h>

using namespace wirelesstest;

namespace
{
// Gives each test its own simulated bus, lock and inhibitor. A Connected made in a test body is
// destroyed before these members, so its manager stops while the backends are still in place.
class WirelessUpdateConditions : public ::testing::Test
{
protected:
    // The warnings' state is not part of the fixture, so it is cleared here to keep one test from
    // affecting the next.
    WirelessUpdateConditions() { platform::resetUpdateHoldWarnings(); }

    /** A Skylet on the bus, a manager connected to it. */
    struct Connected
    {
        Connected (platform::SimulatedHidBus& busToUse, const sim::VirtualSkylet::Options& options) : bus (busToUse)
        {
            const auto image = varnok::resources::fwuImageA();
            device = sim::makeVirtualSkyletOnHid (image.data, image.size, options);
            // Added before the manager starts, because a report of another program's update is
            // expected in the recorder as soon as this constructor returns, with no message pumped
            // in between.
            manager.addListener (&recorder);
            bus.plug (device.hid);
            manager.startDeviceThread();
        }
        ~Connected()
        {
            // The recorder is declared after the manager and so is destroyed first; the manager
            // must not keep a pointer to it. Being in a destructor, these steps also run when an
            // ASSERT leaves the test early.
            manager.removeListener (&recorder);
            manager.stopDeviceThread();
            bus.unplug (*device.hid);
        }
        platform::SimulatedHidBus& bus;
        sim::VirtualSkyletOnHid device;
        RTXDeviceManager manager;
        Recorder recorder;
    };

    // The order of declaration matters: members are destroyed in reverse, so the scoped backends
    // go before the bus, lock and inhibitor they were given.
    TempDirScope temp;
    TraceCapture trace;
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend backend { bus };
    platform::SimulatedProductLock lock;
    platform::SimulatedSleepInhibitor inhibitor;
    platform::ScopedProductLockBackend useLock { lock };
    platform::ScopedSleepInhibitorBackend useInhibitor { inhibitor };
};

TEST_F (WirelessUpdateConditions, LockAndInhibitorAreHeldFromTheStartOfTheUpdateUntilItEndsHoweverItEnds)
{
    struct Case
    {
        const char* what;
        sim::VirtualSkylet::Options options;
        const char* ended;
    };
    sim::VirtualSkylet::Options refuses, leaves;
    refuses.faults.statusOnUpdateRequest = 0x1E;  // no capability
    leaves.faults.vanishAfterBlocks = 3;
    const Case cases[] = {
        { "it completes", {}, "ended complete" },
        { "the unit refuses", refuses, "ended failed" },
        { "the unit leaves mid-write", leaves, "ended failed" },
    };
    for (const auto& c : cases)
    {
        Connected skylet (bus, c.options);
        ASSERT_TRUE (pumpUntil ([&] { return skylet.recorder.has ("connected 1"); })) << c.what;
        EXPECT_EQ (lock.holdsHere(), 0) << c.what << ": a connected module alone holds nothing";
        // The cases share one inhibitor and its requests are not cleared between them, so only the
        // growth counts: if the first case made one request, asked is 1 in the second and the
        // count must reach 2.
        const auto asked = inhibitor.requests().size();

        skylet.manager.startUpdate();
        // No message has been pumped since startUpdate(), so both holds must be taken inside that
        // call and not when the device first answers.
        EXPECT_EQ (lock.holdsHere(), 1) << c.what;
        ASSERT_EQ (inhibitor.requests().size(), asked + 1) << c.what;
        ASSERT_EQ (inhibitor.held().size(), 1u) << c.what;
        EXPECT_EQ (inhibitor.held()[0].who, "Varnok Firmware Updater");
        EXPECT_EQ (inhibitor.held()[0].why, "Updating the firmware of the Skylet");

        ASSERT_TRUE (pumpUntil ([&] { return skylet.recorder.has (c.ended); })) << c.what << "\n" << trace.tail();
        EXPECT_EQ (lock.holdsHere(), 0) << c.what << ": given back when it ended";
        EXPECT_TRUE (inhibitor.held().empty()) << c.what;
    }
}

TEST_F (WirelessUpdateConditions, AnUpdateTakenBackOrLeftGivesBothBack)
{
    Connected skylet (bus, {});
    ASSERT_TRUE (pumpUntil ([&] { return skylet.recorder.has ("connected 1"); }));

    skylet.manager.startUpdate();
    ASSERT_EQ (lock.holdsHere(), 1);
    // Nothing is pumped between the start and the cancel, which keeps the update at its very
    // beginning.
    ASSERT_TRUE (skylet.manager.cancelUpdate()) << "nothing written yet";
    EXPECT_EQ (lock.holdsHere(), 0);
    EXPECT_TRUE (inhibitor.held().empty());

    // A second start on the same manager shows that a cancelled update leaves it able to take both
    // holds again.
    skylet.manager.startUpdate();
    ASSERT_EQ (lock.holdsHere(), 1);
    // The pages being left (the program's end among them).
    skylet.manager.stopDeviceThread();
    // The destructor of Connected calls stopDeviceThread() once more, so that call has to bear
    // being repeated.
    EXPECT_EQ (lock.holdsHere(), 0);
    EXPECT_TRUE (inhibitor.held().empty());
}

TEST_F (WirelessUpdateConditions, WhileAnotherProgramUpdatesTheRadioModuleIsLeftAloneAndNoUpdateStarts)
{
    lock.holdElsewhere (true);
    Connected skylet (bus, {});
    EXPECT_TRUE (skylet.manager.isAnotherProgramUpdating());
    EXPECT_EQ (skylet.manager.getDeviceThread(), nullptr) << "no thread opens the module";
    EXPECT_EQ (skylet.recorder.calls, std::vector<std::string> { "another program" });
    pumpFor (300);
    EXPECT_FALSE (skylet.recorder.has ("connected 1"));
    EXPECT_EQ (skylet.device.skylet->versionQueries(), 0);

    // Once the other program lets go, the module is found as ever.
    lock.holdElsewhere (false);
    ASSERT_TRUE (pumpUntil ([&] { return skylet.recorder.has ("connected 1"); }));
    EXPECT_TRUE (skylet.recorder.has ("no other program"));
    EXPECT_FALSE (skylet.manager.isAnotherProgramUpdating());

    // Another program takes the lock just before this one asks: nothing starts.
    lock.holdElsewhere (true);
    skylet.manager.startUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return skylet.recorder.has ("ended failed"); }));
    EXPECT_TRUE (skylet.manager.isAnotherProgramUpdating());
    EXPECT_EQ (skylet.manager.getUpdateOutcome(), RTXUpdateOutcome::failed);
    EXPECT_TRUE (inhibitor.requests().empty()) << "no sleep held off for an update that does not run";
    EXPECT_EQ (skylet.device.skylet->transfersBegun (0), 0);
}

TEST_F (WirelessUpdateConditions, AnotherProgramThatBeginsWhileTheModuleIsOpenHereIsLeftToIt)
{
    Connected skylet (bus, {});
    ASSERT_TRUE (pumpUntil ([&] { return skylet.recorder.has ("connected 1"); }));

    // The window waits on a page, the command line begins its update: this
    // program lets the module go and says why, as the wired watch does.
    lock.holdElsewhere (true);
    ASSERT_TRUE (pumpUntil ([&] { return skylet.recorder.has ("another program"); }));
    EXPECT_TRUE (skylet.recorder.has ("connected 0"));
    EXPECT_TRUE (skylet.manager.isAnotherProgramUpdating());
    EXPECT_EQ (skylet.manager.getDeviceThread(), nullptr) << "its thread no longer holds the module";
    const auto queries = skylet.device.skylet->versionQueries();
    pumpFor (300);
    EXPECT_EQ (skylet.device.skylet->versionQueries(), queries) << "nothing is asked of it meanwhile";

    // Once the other program lets go, the module is found again.
    const auto connections = std::count (skylet.recorder.calls.begin(), skylet.recorder.calls.end(), "connected 1");
    lock.holdElsewhere (false);
    ASSERT_TRUE (pumpUntil ([&] {
        return std::count (skylet.recorder.calls.begin(), skylet.recorder.calls.end(), "connected 1") > connections;
    }));
    EXPECT_FALSE (skylet.manager.isAnotherProgramUpdating());
}
} // namespace
