// The wired device manager's updates against logind played by
// python-dbusmock on a bus of the test's own: the inhibitor lock the system
// sees, from the start of an update to its end, however it ends.
#include "platform/UpdateHold.h"
#include "support/MessageLoop.h"
#include "support/linux/SystemBusMock.h"
#include "usb/DeviceManager.h"
#include "usb/WiredTestRig.h"

#include <gtest/gtest.h>

using sim::VirtualWiredProduct;
using testsupport::pumpUntil;

namespace
{
using Inhibitors = std::vector<testsupport::SystemBusMock::Inhibitor>;

// Only the products are simulated here. No simulated inhibitor is selected, so the requests travel
// over the bus to the mock, and what is checked is the list the mock itself gives out.
TEST(WiredUpdateInhibitor, LogindHoldsOffSleepShutdownAndIdleForExactlyTheSpanOfEachUpdate)
{
    testsupport::SystemBusMock bus;
    ASSERT_TRUE(bus.ready()) << bus.failure();
    ASSERT_TRUE(bus.startTemplate("logind", "org.freedesktop.login1")) << bus.failure();
    // Asks the mock anew on each call. The check inside is EXPECT because the fatal ASSERT macros
    // need a function returning void; a failed query still fails the test, even where the empty
    // list it leaves would match.
    const auto inhibitors = [&] {
        Inhibitors list;
        EXPECT_TRUE(bus.listInhibitors(list));
        return list;
    };

    platform::ManualClock clock{ 1000 };
    wiredtest::WiredRig rig;

    struct Case
    {
        const char* what;
        const char* product;
        bool misbehaves;
        VirtualWiredProduct::Misbehaviour misbehaviour;
        bool succeeds;
    };
    // Each case uses another product, so the reason text is shown to follow the product being
    // watched.
    const Case cases[] = {
        { "it succeeds", "Brisko", false, {}, true },
        { "the bootloader refuses an erase", "QZ-3", true, VirtualWiredProduct::Misbehaviour::refuseAnErase, false },
        { "the product vanishes mid-write", "Varnok Camtrel XR", true, VirtualWiredProduct::Misbehaviour::vanishMidWrite,
          false },
    };
    for (const auto& c : cases)
    {
        auto product = rig.makeProduct(c.product, 0x0100);
        if (c.misbehaves)
            product->misbehaveOnce(c.misbehaviour);
        product->plugIn();
        DeviceManager manager;
        ASSERT_TRUE(manager.startWatching(c.product));
        // Waiting for the product first makes the empty list below meaningful: the watch has found
        // it and still holds nothing.
        ASSERT_TRUE(pumpUntil([&] { return manager.devicePresent.load(); })) << c.what;
        EXPECT_TRUE(inhibitors().empty()) << c.what << ": a watch that never updates takes none";

        manager.startUpdate();
        // Taken once, with no retry, so the lock has to be registered by the time startUpdate()
        // returns. One lock covers sleep, shutdown and idle together; its mode is "block", which
        // lasts until release, where logind's "delay" mode only postpones for a limited time.
        const auto during = inhibitors();
        ASSERT_EQ(during.size(), 1u) << c.what;
        EXPECT_EQ(during[0].what, "sleep:shutdown:idle");
        EXPECT_EQ(during[0].mode, "block");
        EXPECT_EQ(during[0].who, "Varnok Firmware Updater");
        EXPECT_EQ(during[0].why, std::string("Updating the firmware of the ") + c.product);

        ASSERT_TRUE(pumpUntil([&] { return manager.updateComplete.load(); })) << c.what;
        EXPECT_EQ(manager.updateSucceeded.load(), c.succeeds) << c.what;
        // logind drops the lock when it sees the descriptor closed, which it
        // learns a moment later.
        EXPECT_TRUE(wiredtest::eventually([&] { return inhibitors().empty(); })) << c.what << ": still held";
        product->unplug();
    }
}

// The warning memory is cleared first, since an earlier test in the same program may already have
// used up the single warning.
TEST(WiredUpdateInhibitor, WithoutASystemBusTheUpdateCompletesAndSaysOnceThatSleepWasNotHeldOff)
{
    // The test main points the system bus at a socket that does not exist.
    platform::resetUpdateHoldWarnings();
    platform::ManualClock clock{ 1000 };
    wiredtest::WiredRig rig;
    auto product = rig.makeProduct("Brisko", 0x0100);
    product->plugIn();
    DeviceManager manager;

    // Capturing begins after the set-up, so the text compared below comes from the two updates
    // alone.
    testing::internal::CaptureStderr();
    for (int update = 0; update < 2; ++update)
    {
        ASSERT_TRUE(manager.startWatching("Brisko"));
        manager.startUpdate();
        ASSERT_TRUE(pumpUntil([&] { return manager.updateComplete.load(); })) << update;
        EXPECT_TRUE(manager.updateSucceeded) << update;
    }
    const std::string errors = testing::internal::GetCapturedStderr();

    const std::string line = "Sleep could not be held off during the update: no system bus (No such file or directory).";
    // Compares the whole of the error output: two updates must give exactly one line, and any
    // other output would fail too. The same line must also stand once in the traces.
    EXPECT_EQ(errors, line + "\n");
    const auto traces = rig.traces();
    EXPECT_EQ(std::count(traces.begin(), traces.end(), line), 1);
}
} // namespace
