// Whole updates through the complete chain: the manager and its thread, the
// framework, the engine, the HID transport with its report I/O and arrival
// detection, and a virtual Skylet behind virtual HID reports on the
// simulated bus.
#include "WirelessTestSupport.h"

#include "platform/simulated/SimulatedHid.h"
#include "resources/FwuImages.h"
#include "sim/VirtualSkylet.h"
#include "wireless/RTXDeviceManager.h"

#include <gtest/gtest.h>

using namespace wirelesstest;

namespace
{
class UpdateOverHid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto image = varnok::resources::fwuImageA();
        device = sim::makeVirtualSkyletOnHid (image.data, image.size);
        manager = std::make_unique<RTXDeviceManager>();
        manager->addListener (&recorder);
        manager->startDeviceThread();
    }

    void TearDown() override
    {
        manager->removeListener (&recorder);
        manager->stopDeviceThread();
        manager.reset();
        bus.unplug (*device.hid);
    }

    std::vector<std::string> allErrors() const
    {
        auto errors = device.skylet->errors();
        for (const auto& e : device.hid->errors())
            errors.push_back (e);
        return errors;
    }

    TempDirScope temp;
    TraceCapture trace;
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend backend { bus };
    sim::VirtualSkyletOnHid device;
    std::unique_ptr<RTXDeviceManager> manager;
    Recorder recorder;
};
} // namespace

TEST_F (UpdateOverHid, AModulePluggedInIsFoundAndUpdatedToTheCarriedBuild)
{
    // Waiting for a module first: told so, more than once.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("connected 0"); }));
    bus.plug (device.hid);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("connected 1"); }));
    // A connection report reads the flag when it runs, so it can come before
    // the version answer has been handled.
    EXPECT_TRUE (pumpUntil ([&] { return manager->getFirmwareVersion() == 0x115; }))
        << "version " << manager->getFirmwareVersion();

    manager->startUpdate();
    const bool completed = pumpUntil ([&] { return recorder.has ("complete"); }, 20000);
    const auto errors = allErrors();
    ASSERT_TRUE (completed) << (errors.empty() ? std::string ("no errors") : errors.front());
    EXPECT_EQ (recorder.progress().back(), 100);
    EXPECT_TRUE (errors.empty()) << errors.front();
    // Completion is told at 100 % of the verifying pass, before the module
    // has counted its own completion.
    EXPECT_TRUE (pumpUntil ([&] { return device.skylet->completedUpdates() == 1; }));
    EXPECT_TRUE (device.skylet->holdsExpectedImage());
    ASSERT_TRUE (pumpUntil ([&] { return ! manager->isUpdateActive(); }));
}

TEST_F (UpdateOverHid, PullingTheModuleOutDuringTheUpdateDisconnects)
{
    bus.plug (device.hid);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("connected 1"); }));
    recorder.after = [&]
    {
        if (recorder.progress().size() == 3)
            bus.unplug (*device.hid);
    };
    manager->startUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.calls.back() == "connected 0"; }, 30000));
    recorder.after = nullptr;
    EXPECT_FALSE (manager->isConnected());
    EXPECT_FALSE (manager->isUpdateActive());
    pumpFor (100);
    EXPECT_FALSE (recorder.has ("complete"));
    EXPECT_EQ (device.skylet->completedUpdates(), 0);
}
