// The wireless path from end to end, headless: the pages, the manager and its
// thread, the framework, the engine and the HID transport, with a virtual
// Skylet behind virtual HID reports on the simulated bus.
#include "WirelessPageTestSupport.h"

#include "app/QuitRule.h"
#include "ui/ChooseProductPage.h"
#include "ui/ConnectRTXProductPage.h"
#include "ui/RTXFirmwareIsUpToDatePage.h"
#include "ui/UpdateCompleteRTXProductPage.h"
#include "ui/UpdatingRTXProductPage.h"
#include "ui/VersionRTXProductPage.h"

using namespace wirelesspages;

namespace
{
class WirelessFlow : public WirelessPageTest
{
protected:
    void TearDown() override
    {
        if (auto* manager = RTXDeviceManager::getInstanceWithoutCreating())
            manager->removeListener (&recorder);
        WirelessPageTest::TearDown();
        if (device.hid != nullptr)
            bus.unplug (*device.hid);
    }

    /** From the product choice through the way in to the connect page, then
        the module is plugged in; returns once the arrow is enabled. */
    void connectSkylet (int versionWord)
    {
        sim::VirtualSkylet::Options options;
        options.runningVersion = static_cast<std::uint16_t> (versionWord);
        const auto image = varnok::resources::fwuImageA();
        device = sim::makeVirtualSkyletOnHid (image.data, image.size, options);

        pages().showPage (PageIds::chooseProduct);
        ASSERT_TRUE (reachesPage (PageIds::chooseProduct));
        current<ChooseProductPage>()->getWirelessButton().triggerClick();
        ASSERT_TRUE (reachesPage (PageIds::connectRTXProduct));
        RTXDeviceManager::getInstance()->addListener (&recorder);
        auto* connect = current<ConnectRTXProductPage>();
        ASSERT_NE (connect, nullptr);
        EXPECT_FALSE (connect->getArrowButton().isEnabled());

        bus.plug (device.hid);
        ASSERT_TRUE (pagetest::pumpUntil ([&] { return connect->getArrowButton().isEnabled(); }, 10000));
    }

    void click (juce::Button& button) { button.triggerClick(); }

    std::vector<std::string> errors() const
    {
        auto all = device.skylet->errors();
        for (const auto& e : device.hid->errors())
            all.push_back (e);
        return all;
    }

    sim::VirtualSkyletOnHid device;
    wirelesstest::Recorder recorder;
};
} // namespace

TEST_F (WirelessFlow, ASkyletAtOneFifteenIsUpdatedToOneSixteen)
{
    connectSkylet (0x115);
    click (current<ConnectRTXProductPage>()->getArrowButton());
    ASSERT_TRUE (reachesPage (PageIds::versionRTXProduct));
    auto* version = current<VersionRTXProductPage>();
    EXPECT_EQ (lineAt (*version, 0.0f, 0.3f, 1.0f, 0.05f), "Your firmware needs updating");
    EXPECT_EQ (lineAt (*version, 0.0f, 0.4f, 1.0f, 0.066f),
               "Your Skylet is running firmware version 1.15\r\nThe current version of the firmware is 1.16");
    EXPECT_TRUE (applyQuitRule()) << "nothing runs yet";

    // Every progress report, as the updating page has just handled it.
    int lastShown = 0;
    bool spunUntilFirstPercentage = true, showedEachPercentage = true, quitRuleFollowedTheUpdate = true;
    int quitsRefused = 0;
    recorder.after = [&]
    {
        const auto& call = recorder.calls.back();
        auto* updating = current<UpdatingRTXProductPage>();
        if (call.rfind ("progress ", 0) != 0 || updating == nullptr)
            return;
        const int percent = std::stoi (call.substr (9));
        const auto& widget = updating->getProgressWidget();
        if (percent != 0)
            lastShown = percent;
        if (lastShown == 0)
            spunUntilFirstPercentage = spunUntilFirstPercentage && widget.getMode() == ProgressWidget::spinning;
        else
            showedEachPercentage = showedEachPercentage && widget.getMode() == ProgressWidget::showingValue
                                   && widget.getValue() == lastShown;
        // A report is handled after it was posted: the unit may have finished
        // meanwhile, and then closing is allowed again.
        if (percent != 100)
        {
            const bool active = RTXDeviceManager::getInstance()->isUpdateActive();
            const bool quits = applyQuitRule();
            quitRuleFollowedTheUpdate = quitRuleFollowedTheUpdate && quits != active;
            quitsRefused += quits ? 0 : 1;
        }
    };

    click (version->getArrowButton());
    ASSERT_TRUE (pagetest::pumpUntil ([] { return currentPageId() == PageIds::updatingRTXProduct; }))
        << "on page " << currentPageId() << ", module " << (RTXDeviceManager::getInstance()->isConnected() ? "connected" : "gone")
        << ", calls: " << recorder.calls.size() << ", the trace ends:\n" << trace.tail();
    // Whether it spins until the first percentage is judged report by report
    // above: by now the first one may already have been shown.

    const bool completed = reachesPage (PageIds::updateCompleteRTXProduct, 60000);
    recorder.after = nullptr;
    const auto problems = errors();
    ASSERT_TRUE (completed) << (problems.empty() ? std::string ("no errors") : problems.front());
    EXPECT_TRUE (problems.empty()) << problems.front();
    EXPECT_TRUE (spunUntilFirstPercentage);
    EXPECT_TRUE (showedEachPercentage);
    EXPECT_TRUE (quitRuleFollowedTheUpdate) << "closing the window while the unit is updated must do nothing";
    EXPECT_GT (quitsRefused, 0);
    EXPECT_GT (recorder.progress().size(), 20u);

    auto* complete = current<UpdateCompleteRTXProductPage>();
    EXPECT_EQ (lineAt (*complete, 0.0f, 0.6f, 1.0f, 0.05f), "Firmware update is now complete");
    EXPECT_EQ (lineAt (*complete, 0.0f, 0.7f, 1.0f, 0.066f), "Your Skylet is running the firmware version 1.16");
    EXPECT_EQ (device.skylet->completedUpdates(), 1);
    EXPECT_TRUE (device.skylet->holdsExpectedImage());
    EXPECT_EQ (device.skylet->firmwareVersion(), 0x116);

    // The unit restarts with the new build and is judged up to date: quitting is allowed again.
    ASSERT_TRUE (pagetest::pumpUntil ([] { return applyQuitRule(); }, 10000));

    click (complete->getHomeButton());
    ASSERT_TRUE (reachesPage (PageIds::chooseProduct));
    EXPECT_FALSE (RTXDeviceManager::getInstance()->isDeviceThreadRunning());
}

TEST_F (WirelessFlow, ASkyletAtOneSixteenIsUpToDate)
{
    connectSkylet (0x116);
    click (current<ConnectRTXProductPage>()->getArrowButton());
    ASSERT_TRUE (reachesPage (PageIds::rtxFirmwareIsUpToDate));
    EXPECT_EQ (lineAt (*current<RTXFirmwareIsUpToDatePage>(), 0.0f, 0.7f, 1.0f, 0.066f),
               "Your Skylet is running firmware version 1.16\r\n1.16 is the latest version.");
    EXPECT_EQ (device.skylet->completedUpdates(), 0);
}

TEST_F (WirelessFlow, ANewerSkyletIsAlsoSentToTheVersionPage)
{
    connectSkylet (0x120);
    click (current<ConnectRTXProductPage>()->getArrowButton());
    ASSERT_TRUE (reachesPage (PageIds::versionRTXProduct));
    auto* version = current<VersionRTXProductPage>();
    EXPECT_EQ (lineAt (*version, 0.0f, 0.3f, 1.0f, 0.05f), "Your firmware needs updating");
    EXPECT_EQ (lineAt (*version, 0.0f, 0.4f, 1.0f, 0.066f),
               "Your Skylet is running firmware version 1.20\r\nThe current version of the firmware is 1.16");
}

TEST_F (WirelessFlow, UnpluggingDuringTheUpdateReturnsToTheConnectPage)
{
    connectSkylet (0x115);
    click (current<ConnectRTXProductPage>()->getArrowButton());
    ASSERT_TRUE (reachesPage (PageIds::versionRTXProduct));
    recorder.after = [&]
    {
        if (recorder.progress().size() == 3)
            bus.unplug (*device.hid);
    };
    click (current<VersionRTXProductPage>()->getArrowButton());

    ASSERT_TRUE (pagetest::pumpUntil ([] { return currentPageId() == PageIds::connectRTXProduct; }, 30000));
    EXPECT_LT (pages().getCurrentPage()->getX(), 0) << "slides back";
    recorder.after = nullptr;
    ASSERT_TRUE (reachesPage (PageIds::connectRTXProduct));
    auto* connect = current<ConnectRTXProductPage>();
    EXPECT_FALSE (connect->getArrowButton().isEnabled());

    // Not resumed by itself: nothing more happens until the user goes on.
    const auto reports = recorder.calls.size();
    wirelesstest::pumpFor (300);
    EXPECT_EQ (recorder.calls.size(), reports);
    EXPECT_EQ (device.skylet->completedUpdates(), 0);
    EXPECT_FALSE (RTXDeviceManager::getInstance()->isUpdateActive());
    EXPECT_TRUE (applyQuitRule());

    // Plugged in again, the module is found again and the way on opens.
    bus.plug (device.hid);
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return connect->getArrowButton().isEnabled(); }, 10000));
    EXPECT_EQ (RTXDeviceManager::getInstance()->getFirmwareVersion(), 0x115);
}
