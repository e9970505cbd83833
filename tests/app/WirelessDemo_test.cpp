// The wireless demo: the virtual Skylet comes when the radio thread looks for
// it, two seconds later, and goes when the wireless pages are left.
#include "app/WirelessDemo.h"
#include "wireless/WirelessTestSupport.h"

#include "platform/Clock.h"
#include "platform/simulated/SimulatedHid.h"
#include "wireless/RTXDeviceManager.h"

#include <gtest/gtest.h>

TEST (WirelessDemo, TheSkyletPlugsItselfInTwoSecondsAfterTheSearchBeganAndLeavesWithIt)
{
    wirelesstest::TempDirScope temp;
    wirelesstest::TraceCapture quiet;
    platform::ManualClock clock (1000);
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend backend (bus);

    // A simulated bus is already selected (the demo of the wired products): the Skylet joins it.
    const std::unique_ptr<WirelessDemo> demo (WirelessDemo::startIfNoRealDevice());
    ASSERT_NE (demo, nullptr);
    EXPECT_TRUE (bus.devices().empty());

    // The pages' manager; it goes before the bus whatever happens.
    struct ManagerScope
    {
        ~ManagerScope() { RTXDeviceManager::deleteInstance(); }
    } managerScope;
    auto& manager = *RTXDeviceManager::getInstance();
    wirelesstest::Recorder recorder;
    manager.addListener (&recorder);
    manager.startDeviceThread();
    wirelesstest::pumpFor (300);
    EXPECT_FALSE (demo->isSkyletPlugged()) << "not before two seconds have passed";

    clock.advanceMs (WirelessDemo::plugDelayMs - 1);
    wirelesstest::pumpFor (300);
    EXPECT_FALSE (demo->isSkyletPlugged());

    clock.advanceMs (1);
    ASSERT_TRUE (wirelesstest::pumpUntil ([&] { return demo->isSkyletPlugged(); }));
    ASSERT_EQ (bus.devices().size(), 1u);
    ASSERT_TRUE (wirelesstest::pumpUntil ([&] { return recorder.has ("connected 1"); }, 10000));
    EXPECT_EQ (manager.getFirmwareVersion(), WirelessDemo::demoVersion);

    manager.stopDeviceThread();
    ASSERT_TRUE (wirelesstest::pumpUntil ([&] { return ! demo->isSkyletPlugged(); }));
    EXPECT_TRUE (bus.devices().empty());

    manager.removeListener (&recorder);
}
