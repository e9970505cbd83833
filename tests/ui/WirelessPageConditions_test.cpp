// The wireless pages and the conditions of an update: the version page
// waits for power on a low battery, and the connect page says that another
// program is updating and keeps waiting for the radio module.
#include "ConditionLineTestSupport.h"
#include "WirelessPageTestSupport.h"

#include "platform/simulated/SimulatedUpdateConditions.h"
#include "ui/ConnectRTXProductPage.h"
#include "ui/VersionRTXProductPage.h"

using conditionlines::expectLine;
using namespace wirelesspages;

namespace wirelesspageconditions
{
// Both areas are x, y, width and height as fractions of the page, not pixels, and a line is looked
// up by its area, so a page that moves the line needs the same change here.
const juce::Rectangle<float> powerArea { 0.0f, 0.7f, 1.0f, 0.066f };
const juce::Rectangle<float> belowConnectText { 0.0f, 0.75f, 1.0f, 0.045f };

class WirelessPageConditions : public WirelessPageTest
{
protected:
    void TearDown() override
    {
        // The base deletes the manager first, which ends the radio thread, so the device leaves
        // the bus only after that thread has stopped using it. In the battery test no device is
        // made and hid stays null.
        WirelessPageTest::TearDown();
        if (device.hid != nullptr)
            bus.unplug (*device.hid);
    }

    // Each simulated backend is declared before the selection that refers to it: members are
    // destroyed in reverse order, so a selection ends while its backend still exists.
    platform::SimulatedPowerSource power;
    platform::ScopedPowerBackend powerSelection { power };
    platform::SimulatedProductLock lock;
    platform::ScopedProductLockBackend lockSelection { lock };
    sim::VirtualSkyletOnHid device;
};

TEST_F (WirelessPageConditions, ALowBatteryKeepsTheArrowDisabledWithALineUntilPowerComes)
{
    struct Step
    {
        const char* what;
        platform::PowerStatus status;
        bool enabled;
        juce::String line;
    };
    // The mains row keeps the 7 % of the row before it, so the change of source alone enables the
    // arrow; the last row stays on battery, so there the charge alone does. A charge of 3.2 is
    // shown as 3.
    const Step steps[] = {
        { "on battery at 7 %", { true, true, 7.0 }, false, "Connect your computer to power: its battery is at 7 %." },
        { "on mains", { false, true, 7.0 }, true, {} },
        { "off mains at 3 %", { true, true, 3.2 }, false, "Connect your computer to power: its battery is at 3 %." },
        { "at 50 %", { true, true, 50.0 }, true, {} },
    };

    // The battery is low before the version page opens. The made-up answer comes after the connect
    // page, because show() first waits there for the radio side's own reports.
    power.set (steps[0].status);
    show (PageIds::connectRTXProduct);
    moduleAnswers (0x115);
    show (PageIds::versionRTXProduct);
    auto* page = current<VersionRTXProductPage>();
    ASSERT_NE (page, nullptr);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        power.set (step.status);
        ASSERT_TRUE (pagetest::pumpUntil ([&] { return page->getArrowButton().isEnabled() == step.enabled; }, 10000));
        // The condition is never true, so the loop runs for the full 30 ms and the next check
        // catches an arrow that flips back.
        pagetest::pumpUntil ([] { return false; }, 30);
        EXPECT_EQ (page->getArrowButton().isEnabled(), step.enabled);
        expectLine (*page, powerArea, step.line);
        EXPECT_EQ (lineAt (*page, 0.0f, 0.6f, 1.0f, 0.066f), "Do not unplug your Skylet while the firmware is updating!");
        EXPECT_EQ (page->getTexts().lines.size(), step.line.isEmpty() ? 3 : 4);
    }

    // On a good battery the arrow leads to the update, as before.
    page->getArrowButton().triggerClick();
    EXPECT_TRUE (reachesPage (PageIds::updatingRTXProduct));
}

TEST_F (WirelessPageConditions, TheConnectPageSaysAnotherProgramIsUpdatingAndKeepsWaiting)
{
    // The page is shown without show(), which would wait for two reports from the radio side,
    // while here the radio thread must not run as long as the lock is held elsewhere.
    lock.holdElsewhere (true);
    pages().setProductName (wirelessProductName());
    pages().showPage (PageIds::connectRTXProduct);
    ASSERT_TRUE (reachesPage (PageIds::connectRTXProduct));
    auto* page = current<ConnectRTXProductPage>();
    ASSERT_NE (page, nullptr);

    const juce::String line = "Another program is updating a Varnok product on this computer.";
    expectLine (*page, belowConnectText, line);
    EXPECT_EQ (page->getTexts().lines[0].text, "Connect Skylet interface to your computer");
    EXPECT_FALSE (page->getArrowButton().isEnabled());
    EXPECT_FALSE (RTXDeviceManager::getInstance()->isDeviceThreadRunning()) << "the module is left alone";

    sim::VirtualSkylet::Options options;
    options.runningVersion = 0x115;
    const auto image = varnok::resources::fwuImageA();
    device = sim::makeVirtualSkyletOnHid (image.data, image.size, options);
    bus.plug (device.hid);

    // The module is already on the bus, so letting go of the lock is what opens the way on.
    lock.holdElsewhere (false);
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return page->getArrowButton().isEnabled(); }, 10000))
        << "the module is found once the other program lets go";
    expectLine (*page, belowConnectText, {});
    EXPECT_EQ (page->getTexts().lines.size(), 1);
}
} // namespace wirelesspageconditions
