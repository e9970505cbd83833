// The wireless device manager's updates against logind played by
// python-dbusmock on a bus of the test's own: the inhibitor lock the system
// sees, from the start of an update to its end, however it ends.
#include "platform/UpdateHold.h"
#include "platform/simulated/SimulatedHid.h"
#include "resources/FwuImages.h"
#include "sim/VirtualSkylet.h"
#include "support/linux/SystemBusMock.h"
#include "wireless/RTXDeviceManager.h"
#include "wireless/WirelessTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace wirelesstest;

namespace
{
using Inhibitors = std::vector<testsupport::SystemBusMock::Inhibitor>;

TEST (WirelessUpdateInhibitor, LogindHoldsOffSleepShutdownAndIdleForExactlyTheSpanOfEachUpdate)
{
    testsupport::SystemBusMock bus;
    ASSERT_TRUE (bus.ready()) << bus.failure();
    ASSERT_TRUE (bus.startTemplate ("logind", "org.freedesktop.login1")) << bus.failure();
    // Asks the bus afresh at each call, so every use sees the locks of that moment. A failed query
    // marks the test as failed but still returns an empty list.
    const auto inhibitors = [&]
    {
        Inhibitors list;
        EXPECT_TRUE (bus.listInhibitors (list));
        return list;
    };

    TempDirScope temp;
    TraceCapture trace;
    platform::SimulatedHidBus hidBus;
    // Only the HID side is simulated. No inhibitor backend is put in place here, so the manager's
    // requests go out to the mocked bus.
    platform::ScopedHidBackend backend { hidBus };

    sim::VirtualSkylet::Options refuses, leaves;
    refuses.faults.statusOnUpdateRequest = 0x1E;  // no capability
    leaves.faults.vanishAfterBlocks = 3;
    struct Case
    {
        const char* what;
        sim::VirtualSkylet::Options options;
        const char* ended;
    };
    const Case cases[] = {
        { "it completes", {}, "ended complete" },
        { "the unit refuses", refuses, "ended failed" },
        { "the unit leaves mid-write", leaves, "ended failed" },
    };
    for (const auto& c : cases)
    {
        const auto image = varnok::resources::fwuImageA();
        auto device = sim::makeVirtualSkyletOnHid (image.data, image.size, c.options);
        RTXDeviceManager manager;
        Recorder recorder;
        manager.addListener (&recorder);
        hidBus.plug (device.hid);
        manager.startDeviceThread();
        ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("connected 1"); })) << c.what;
        EXPECT_TRUE (inhibitors().empty()) << c.what << ": a connected module alone takes none";

        manager.startUpdate();
        // Listed before any message is pumped, so taking the lock must not depend on the message
        // loop. The size is asserted because the lines after it read the first entry.
        const auto during = inhibitors();
        ASSERT_EQ (during.size(), 1u) << c.what;
        EXPECT_EQ (during[0].what, "sleep:shutdown:idle");
        EXPECT_EQ (during[0].mode, "block");
        EXPECT_EQ (during[0].who, "Varnok Firmware Updater");
        EXPECT_EQ (during[0].why, "Updating the firmware of the Skylet");

        // Both failing cases end with the same text, so the trace is added to the message to tell
        // how far the update got.
        ASSERT_TRUE (pumpUntil ([&] { return recorder.has (c.ended); })) << c.what << "\n" << trace.tail();
        // logind drops the lock when it sees the descriptor closed, which it
        // learns a moment later.
        EXPECT_TRUE (pumpUntil ([&] { return inhibitors().empty(); })) << c.what << ": still held";

        // The recorder is destroyed before the manager, being declared after it, so it leaves the
        // listeners first. The device is unplugged because the next case puts its own on the same
        // bus.
        manager.removeListener (&recorder);
        manager.stopDeviceThread();
        hidBus.unplug (*device.hid);
    }
}

TEST (WirelessUpdateInhibitor, WithoutASystemBusTheUpdateCompletesAndSaysOnceThatSleepWasNotHeldOff)
{
    // The test main points the system bus at a socket that does not exist.
    platform::resetUpdateHoldWarnings();
    TempDirScope temp;
    TraceCapture trace;
    platform::SimulatedHidBus hidBus;
    platform::ScopedHidBackend backend { hidBus };
    const auto image = varnok::resources::fwuImageA();
    auto device = sim::makeVirtualSkyletOnHid (image.data, image.size);
    RTXDeviceManager manager;
    Recorder recorder;
    manager.addListener (&recorder);
    hidBus.plug (device.hid);
    manager.startDeviceThread();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("connected 1"); }));

    // Capture begins only once the module is connected, so that the text compared below comes from
    // the update alone.
    testing::internal::CaptureStderr();
    manager.startUpdate();
    // The update must still end complete: failing to hold off sleep costs a warning, not the
    // update.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("ended complete"); })) << trace.tail();
    const std::string errors = testing::internal::GetCapturedStderr();
    // The words in brackets are the system's text for ENOENT, the error for a socket path that
    // does not exist.
    const std::string line = "Sleep could not be held off during the update: no system bus (No such file or directory).";
    // Compared as a whole, so a second warning or any other output fails the test. With
    // VARNOK_TRACE_ECHO set, TraceCapture copies trace lines to stderr as well and this comparison
    // no longer holds.
    EXPECT_EQ (errors, line + "\n");
    EXPECT_TRUE (trace.contains (line));

    manager.removeListener (&recorder);
    manager.stopDeviceThread();
    hidBus.unplug (*device.hid);
}
} // namespace
