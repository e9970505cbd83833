// The version page against UPower played by python-dbusmock on a bus of the
// test's own: the system's own reports of the power source, through the real
// Linux backend, enable and disable the arrow and show and hide the line.
#include "../ConditionLineTestSupport.h"
#include "../WiredPageRig.h"

#include "support/linux/SystemBusMock.h"
#include "ui/VersionProductPage.h"
#include "usb/FirmwareUpdaterFactory.h"

using conditionlines::expectLine;
using wiredpages::WiredPages;

namespace upowerpage
{
const juce::Rectangle<float> powerArea { 0.0f, 0.7f, 1.0f, 0.066f };

class PowerLineOverUPower : public WiredPages
{
protected:
    VersionProductPage* showVersion()
    {
        pages().setProductName ("Brisko");
        manager().stopDeviceThread();
        manager().updater = createFirmwareUpdater ("Brisko");
        manager().updater->firmwareVersion = { 1, 0, 9 };
        manager().updater->imageVersion = { 1, 1, 0 };
        pages().showPage (PageIds::versionProduct);
        EXPECT_TRUE (reach (PageIds::versionProduct));
        return dynamic_cast<VersionProductPage*> (current());
    }

    std::shared_ptr<sim::VirtualWiredProduct> product = makeProduct ("Brisko", 0x0109);
};

TEST_F (PowerLineOverUPower, OnBatteryAtSevenPercentTheArrowWaitsUntilTheComputerIsOnMains)
{
    testsupport::SystemBusMock bus;
    ASSERT_TRUE (bus.ready()) << bus.failure();
    ASSERT_TRUE (bus.startTemplate ("upower", "org.freedesktop.UPower")) << bus.failure();
    ASSERT_TRUE (bus.setBattery (7.0));
    ASSERT_TRUE (bus.setOnBattery (true));
    product->plugIn();

    auto* page = showVersion();
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->getArrowButton().isEnabled());
    expectLine (*page, powerArea, "Connect your computer to power: its battery is at 7 %.");

    // UPower tells the change; the page hears it through its watch.
    ASSERT_TRUE (bus.setOnBattery (false));
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return page->getArrowButton().isEnabled(); }, 10000))
        << "the arrow enables once OnBattery turns false";
    expectLine (*page, powerArea, {});

    ASSERT_TRUE (bus.setOnBattery (true));
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return ! page->getArrowButton().isEnabled(); }, 10000));
    expectLine (*page, powerArea, "Connect your computer to power: its battery is at 7 %.");
}

TEST_F (PowerLineOverUPower, OnBatteryAtFiftyPercentTheArrowIsEnabled)
{
    testsupport::SystemBusMock bus;
    ASSERT_TRUE (bus.ready()) << bus.failure();
    ASSERT_TRUE (bus.startTemplate ("upower", "org.freedesktop.UPower")) << bus.failure();
    ASSERT_TRUE (bus.setBattery (50.0));
    ASSERT_TRUE (bus.setOnBattery (true));
    product->plugIn();

    auto* page = showVersion();
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->getArrowButton().isEnabled());
    expectLine (*page, powerArea, {});
}
} // namespace upowerpage
