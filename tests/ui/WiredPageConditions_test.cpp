// The wired pages and the conditions of an update: the version page waits
// for power on a low battery, and the connect page says that another program
// is updating and keeps waiting for the product.
#include "ConditionLineTestSupport.h"
#include "WiredPageRig.h"

#include "platform/simulated/SimulatedUpdateConditions.h"
#include "ui/ConnectProductPage.h"
#include "ui/VersionProductPage.h"
#include "usb/FirmwareUpdaterFactory.h"

using conditionlines::expectLine;
using wiredpages::WiredPages;

namespace wiredpageconditions
{
// Where the version page puts its power line. The first test also compares the line's own area
// with it, so moving the line on the page means changing it here too.
const juce::Rectangle<float> powerArea { 0.0f, 0.7f, 1.0f, 0.066f };
const juce::Rectangle<float> belowConnectText { 0.0f, 0.75f, 1.0f, 0.045f };

class WiredPageConditions : public WiredPages
{
protected:
    // The members below are destroyed before the destructor of WiredPages runs, so its cleanup
    // would come too late for them and is done here first. The gate is opened before the thread is
    // stopped, as a thread held in enumerate() could not end.
    ~WiredPageConditions() override
    {
        // The pages and the device thread use the power source and the lock
        // made below: they go first.
        backend.setGate (true);
        host.reset();
        wiredpages::resetDeviceManager();
    }

    // Shows the version page without a device thread, with the versions set by hand against an
    // image of 1.1.0: a device at 1.0.9 is offered the update, one at 1.1.0 is not. Returns null
    // if another page is current, so callers assert on it.
    VersionProductPage* showVersion (VersionTriple device)
    {
        pages().setProductName ("Brisko");
        // Stopped first, so that no device thread runs while the updater is replaced and given its
        // versions.
        manager().stopDeviceThread();
        manager().updater = createFirmwareUpdater ("Brisko");
        manager().updater->firmwareVersion = device;
        manager().updater->imageVersion = { 1, 1, 0 };
        pages().showPage (PageIds::versionProduct);
        // ASSERT_TRUE returns without a value and would not compile in a method that returns one.
        EXPECT_TRUE (reach (PageIds::versionProduct));
        return dynamic_cast<VersionProductPage*> (current());
    }

    // Each source is declared before the selection that refers to it: destruction runs in reverse,
    // so the selection ends while its source still exists.
    platform::SimulatedPowerSource power;
    platform::ScopedPowerBackend powerSelection { power };
    platform::SimulatedProductLock lock;
    platform::ScopedProductLockBackend lockSelection { lock };
    // Made but not plugged in. The last test reads the version word 0x0109 back as 1.0.9.
    std::shared_ptr<sim::VirtualWiredProduct> product = makeProduct ("Brisko", 0x0109);
};

TEST_F (WiredPageConditions, ALowBatteryKeepsTheArrowDisabledWithALineUntilPowerComes)
{
    product->plugIn();
    const juce::String warning = "Do not unplug your Brisko while the firmware is updating!";

    struct Step
    {
        const char* what;
        platform::PowerStatus status;
        bool enabled;
        juce::String line;
    };
    // Each step starts from the state the one before left. The charge is cut, not rounded: 9.5
    // reads as 9 %, and at 10.0 the arrow is enabled. On mains the same 9.5 does not hold the
    // update back.
    const Step steps[] = {
        { "on battery at 7 %", { true, true, 7.0 }, false, "Connect your computer to power: its battery is at 7 %." },
        { "charging past 9 %", { true, true, 9.5 }, false, "Connect your computer to power: its battery is at 9 %." },
        { "on mains", { false, true, 9.5 }, true, {} },
        { "off mains again", { true, true, 8.0 }, false, "Connect your computer to power: its battery is at 8 %." },
        { "charged to 10 %", { true, true, 10.0 }, true, {} },
        { "a desktop", { false, false, 0.0 }, true, {} },
    };

    // Set before the page exists, so that it opens on a low battery.
    power.set (steps[0].status);
    auto* page = showVersion ({ 1, 0, 9 });
    ASSERT_NE (page, nullptr);
    // Only the difference to this count is checked at the end, so other watches do not matter.
    const int watchesWithPage = power.watchCount();
    EXPECT_GE (watchesWithPage, 1) << "the page follows the power source";

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        power.set (step.status);
        ASSERT_TRUE (pagetest::pumpUntil ([&] { return page->getArrowButton().isEnabled() == step.enabled; }, 10000));
        // Runs the message loop for 30 ms, as the condition is never true. From 7 % to 9.5 % the
        // arrow stays disabled and the wait above ends at once; this gives the new line time to
        // arrive.
        pagetest::pumpUntil ([] { return false; }, 30);
        EXPECT_EQ (page->getArrowButton().isEnabled(), step.enabled);
        expectLine (*page, powerArea, step.line);

        // The texts a mouse user reads stay as they were, the line below them.
        const auto texts = page->getTexts();
        ASSERT_EQ (texts.lines.size(), step.line.isEmpty() ? 3 : 4);
        EXPECT_EQ (texts.lines[2].text, warning);
        if (step.line.isNotEmpty())
        {
            EXPECT_EQ (texts.lines[3].text, step.line);
            EXPECT_EQ (texts.lines[3].area, powerArea);
        }
    }

    page->getHomeButton().triggerClick();
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    ASSERT_TRUE (pagetest::slidesFinish());
    EXPECT_EQ (power.watchCount(), watchesWithPage - 1) << "the page's watch ends with it";
}

TEST_F (WiredPageConditions, TheKeysLeadOnOncePowerComes)
{
    host->takeKeyboard();
    product->plugIn();
    power.onBattery (7.0);
    auto* page = showVersion ({ 1, 0, 9 });
    ASSERT_NE (page, nullptr);
    // A disabled arrow takes no keys: Home has them.
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return pagetest::focused() == &page->getHomeButton(); }, 10000))
        << pagetest::focused();

    // The charge stays at 7 %, so only the mains can have enabled the arrow.
    power.onMains (7.0);
    EXPECT_TRUE (pagetest::pumpUntil ([&] { return pagetest::focused() == &page->getArrowButton(); }, 10000))
        << "power's arrival moves the focus on, as a product's arrival does on the connect page";
}

TEST_F (WiredPageConditions, APageWithoutAnOfferSaysNothingOfPower)
{
    product->plugIn();
    power.onBattery (5.0);
    // The device already has the image's version 1.1.0, so the arrow is disabled for want of an
    // offer, not for the 5 % charge.
    auto* page = showVersion ({ 1, 1, 0 });
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->getArrowButton().isEnabled());
    expectLine (*page, powerArea, {});
}

// The start delay of 600000 ms is ten minutes, far longer than the test; the destructor of
// WiredPages restores the timing.
TEST_F (WiredPageConditions, AGoodBatteryLetsTheUpdateStart)
{
    // The update itself would start after this; it is not what this test is about.
    UpdatingProductPage::timing.startDelayMs = 600000;
    product->plugIn();
    power.onBattery (50.0);
    auto* page = showVersion ({ 1, 0, 9 });
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->getArrowButton().isEnabled());
    expectLine (*page, powerArea, {});
    page->getArrowButton().triggerClick();
    EXPECT_TRUE (pagetest::pumpUntil ([&] { return currentId() == PageIds::updatingProduct; }));
}

TEST_F (WiredPageConditions, TheConnectPageSaysAnotherProgramIsUpdatingAndKeepsWaiting)
{
    // Held before the product is plugged in, so that the program has no chance to take the lock
    // first.
    lock.holdElsewhere (true);
    product->plugIn();
    pages().setProductName ("Brisko");
    pages().showPage (PageIds::connectProduct);
    ASSERT_TRUE (reach (PageIds::connectProduct));
    auto* page = dynamic_cast<ConnectProductPage*> (current());
    ASSERT_NE (page, nullptr);

    const juce::String line = "Another program is updating a Varnok product on this computer.";
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return page->getTexts().lines.size() == 2; }, 10000));
    expectLine (*page, belowConnectText, line);
    EXPECT_FALSE (page->getArrowButton().isEnabled()) << "the product is left alone";
    EXPECT_EQ (page->getTexts().lines[0].text, "Connect Brisko interface to your computer");
    // The lock was never taken, not even briefly, while the other program held it.
    EXPECT_EQ (lock.takenCount(), 0);

    lock.holdElsewhere (false);
    // Nothing is plugged in again or clicked: the page must find the product by its own continued
    // waiting.
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return page->getArrowButton().isEnabled(); }, 10000))
        << "the product is found once the other program lets go";
    EXPECT_EQ (page->getTexts().lines.size(), 1);
    expectLine (*page, belowConnectText, {});
    EXPECT_EQ (page->getFirmwareVersion(), (VersionTriple { 1, 0, 9 }));
}
} // namespace wiredpageconditions
