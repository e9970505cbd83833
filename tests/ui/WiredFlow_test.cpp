// The wired road end to end, as a user walks it: product choice, start,
// connect, version, updating, result; against a virtual product on the
// simulated bus, with the device thread on the test clock.
#include "WiredPageRig.h"

#include "resources/FirmwareImages.h"
#include "ui/ConnectProductPage.h"
#include "ui/outcomes/UpdateHistory.h"
#include "ui/FirmwareIsUpToDatePage.h"
#include "ui/StartProductPage.h"
#include "ui/UpdateCompleteProductPage.h"
#include "ui/UpdatingProductPage.h"
#include "ui/VersionProductPage.h"

using sim::VirtualWiredProduct;
using wiredpages::WiredPages;

namespace
{
// The tests below use 0 for the QZ-3, 1 for the Brisko and 2 for the Varnok Camtrel XR.
constexpr int brisko = 1;  // choice index
// Version 1.1.0 as a version word: major in the high byte, then one hex digit each for minor and
// patch. It has to match the carried Brisko image, or the test that installs the same version
// would run with a different one.
constexpr std::uint16_t carriedBrisko = 0x0110;

/** The line of a page's texts that is drawn in that area, or empty. */
juce::String lineAt (const PageTexts& texts, juce::Rectangle<float> area)
{
    // A missing line and an empty one look the same in the result. A test that has to know that no
    // line is drawn asks PageTexts::lineAt for null instead.
    const auto* line = texts.lineAt (area);
    return line != nullptr ? line->text : juce::String();
}

const juce::Rectangle<float> versionTitleArea { 0.0f, 0.3f, 1.0f, 0.05f };
const juce::Rectangle<float> versionBodyArea { 0.0f, 0.4f, 1.0f, 0.066f };
// The up-to-date page and the update-complete page both draw their title and body in these areas.
const juce::Rectangle<float> resultTitleArea { 0.0f, 0.6f, 1.0f, 0.05f };
const juce::Rectangle<float> resultBodyArea { 0.0f, 0.7f, 1.0f, 0.066f };

class WiredFlow : public WiredPages
{
protected:
    /** The newest record of the history the window keeps (in this test
        process's own state folder). */
    static history::Record lastRecord()
    {
        const auto contents = history::Store().load();
        return contents.records.empty() ? history::Record() : contents.records.back();
    }

    /** From the choice to the connect page, for the product of that index. */
    ConnectProductPage* toConnectPage (int index = brisko, bool alt = false)
    {
        // choose shows the choice page first, so this works from whatever page is current, also
        // for a second walk within one test.
        EXPECT_TRUE (choose (index, alt));
        auto* start = dynamic_cast<StartProductPage*> (current());
        if (start == nullptr)
            return nullptr;
        EXPECT_TRUE (click (start->getArrowButton(), PageIds::connectProduct));
        return dynamic_cast<ConnectProductPage*> (current());
    }

    /** Waits until the connect page's arrow is enabled and clicks it. */
    bool onFromConnect (ConnectProductPage& page, int expectedPageId)
    {
        // The arrow is enabled only after the device thread has found the product, so the product
        // must be plugged in before this or the wait ends in false. The caller says which page
        // should follow: the version page or the up-to-date page.
        if (! pagetest::pumpUntil ([&] { return page.getArrowButton().isEnabled(); }, 10000))
            return false;
        return click (page.getArrowButton(), expectedPageId);
    }

    /** Runs the update from the version page to the result page; the
        percentages the ring showed are collected on the way. */
    bool updateFromVersionPage (std::vector<int>& shown)
    {
        auto* version = dynamic_cast<VersionProductPage*> (current());
        if (version == nullptr)
            return false;

        // The update may be over before the slide to the updating page is.
        version->getArrowButton().triggerClick();
        if (! pagetest::pumpUntil ([this] { return currentId() == PageIds::updatingProduct; }))
            return false;

        // Fetched before the next pumping of messages, while the updating page is still the
        // current one.
        auto* updating = dynamic_cast<UpdatingProductPage*> (current());
        if (updating == nullptr)
            return false;

        // The updating page can be deleted while the loop below still runs. A SafePointer then
        // becomes null, where a plain pointer would dangle.
        juce::Component::SafePointer<UpdatingProductPage> watched (updating);
        // The ring is read each time the condition is polled, and a value is kept only if it
        // differs from the last one: readings of 3, 3, 4 give 3, 4. Values between two polls can
        // be missed, so the tests check the order and the last value, not every step. The result
        // is true for a failed update too, since only the arrival at the result page counts.
        return pagetest::pumpUntil ([&] {
            if (watched != nullptr && watched->getProgressWidget().getMode() == ProgressWidget::showingValue)
                if (shown.empty() || shown.back() != watched->getProgressWidget().getValue())
                    shown.push_back (watched->getProgressWidget().getValue());
            return currentId() == PageIds::updateCompleteProduct && ! pages().isSliding();
        }, 20000);
    }
};
} // namespace

TEST_F (WiredFlow, olderBriskoIsUpdatedTo110AndTheRingCountsUp)
{
    auto product = makeProduct ("Brisko", 0x0109);
    auto* connect = toConnectPage();
    ASSERT_NE (connect, nullptr);
    EXPECT_FALSE (connect->getArrowButton().isEnabled());

    product->plugIn();
    ASSERT_TRUE (onFromConnect (*connect, PageIds::versionProduct));

    auto* version = dynamic_cast<VersionProductPage*> (current());
    ASSERT_NE (version, nullptr);
    const auto texts = version->getTexts();
    EXPECT_EQ (texts.heading, " Brisko Firmware Easy Update");
    EXPECT_EQ (lineAt (texts, versionTitleArea), "Your firmware needs updating");
    EXPECT_EQ (lineAt (texts, versionBodyArea),
               "Your Brisko is running firmware version 1.0.9\r\nThe current version of the firmware is 1.1.0");
    EXPECT_TRUE (version->getArrowButton().isEnabled());

    std::vector<int> shown;
    ASSERT_TRUE (updateFromVersionPage (shown));

    auto* complete = dynamic_cast<UpdateCompleteProductPage*> (current());
    ASSERT_NE (complete, nullptr);
    const auto result = complete->getTexts();
    EXPECT_EQ (lineAt (result, resultTitleArea), "Firmware update is now complete");
    EXPECT_EQ (lineAt (result, resultBodyArea), "Your Brisko is running the firmware version 1.1.0");

    // The ring went from percentages to 100, never backwards.
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown.back(), 100);
    EXPECT_TRUE (std::is_sorted (shown.begin(), shown.end()));

    // The window's history has it as it happened.
    const auto record = lastRecord();
    EXPECT_EQ (record.from, "window");
    EXPECT_EQ (record.product, "Brisko");
    EXPECT_EQ (record.connection, "wired");
    EXPECT_EQ (record.before, "1.0.9");
    EXPECT_EQ (record.carried, "1.1.0");
    EXPECT_EQ (record.readBack, "1.1.0");
    EXPECT_EQ (record.outcome, "updated");
    EXPECT_TRUE (record.reason.isEmpty());

    // The device itself now holds the carried image and runs it: chosen
    // again, it is up to date.
    const auto image = varnok::resources::briskoFirmware();
    EXPECT_TRUE (product->flashEquals (image.data, image.size));
    product->reEnumerateIfDue();
    EXPECT_EQ (product->mode(), VirtualWiredProduct::Mode::application);

    complete->getHomeButton().triggerClick();
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    connect = toConnectPage();
    ASSERT_NE (connect, nullptr);
    ASSERT_TRUE (onFromConnect (*connect, PageIds::firmwareIsUpToDate));
}

TEST_F (WiredFlow, unplugDuringTheWriteEndsInFailureAndTheProductIsThenOfferedAReinstall)
{
    auto product = makeProduct ("Brisko", 0x0109);
    product->vanishAt (VirtualWiredProduct::Step::pageData, 10);
    product->plugIn();

    auto* connect = toConnectPage();
    ASSERT_NE (connect, nullptr);
    ASSERT_TRUE (onFromConnect (*connect, PageIds::versionProduct));

    std::vector<int> shown;
    ASSERT_TRUE (updateFromVersionPage (shown));
    EXPECT_FALSE (product->isPlugged());

    auto* complete = dynamic_cast<UpdateCompleteProductPage*> (current());
    ASSERT_NE (complete, nullptr);
    const auto result = complete->getTexts();
    EXPECT_EQ (lineAt (result, resultTitleArea), "Firmware update failed");
    // No version line after a failure: why, and what to do, in its place.
    EXPECT_EQ (lineAt (result, resultBodyArea), "The Brisko was disconnected while it was being written.\r\n"
                                                "Plug it in again and choose it: its firmware will be reinstalled.");
    ASSERT_FALSE (shown.empty());
    EXPECT_EQ (shown.back(), 100);
    const auto failed = lastRecord();
    EXPECT_EQ (failed.outcome, "failed");
    EXPECT_EQ (failed.reason, "left during the update");
    EXPECT_EQ (failed.before, "1.0.9");
    EXPECT_TRUE (failed.readBack.isEmpty());

    // Back at the choice, the same product again: it comes up in its
    // bootloader, and the install is offered as a reinstall.
    complete->getHomeButton().triggerClick();
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    connect = toConnectPage();
    ASSERT_NE (connect, nullptr);
    EXPECT_FALSE (pages().forceInstall);
    EXPECT_FALSE (pages().reinstallRequired);

    product->plugIn();
    EXPECT_EQ (product->mode(), VirtualWiredProduct::Mode::bootloader);
    ASSERT_TRUE (onFromConnect (*connect, PageIds::versionProduct));
    EXPECT_TRUE (pages().forceInstall);
    EXPECT_TRUE (pages().reinstallRequired);

    auto* version = dynamic_cast<VersionProductPage*> (current());
    ASSERT_NE (version, nullptr);
    const auto texts = version->getTexts();
    EXPECT_EQ (lineAt (texts, versionTitleArea), "A firmware update failed - reinstall is required.");
    EXPECT_EQ (lineAt (texts, versionBodyArea), "The current version of the firmware is 1.1.0");
    EXPECT_TRUE (version->getArrowButton().isEnabled());

    // Reinstalled. Its half-written flash holds no version the bootloader
    // could tell: the history says none, not the word for none as if it
    // were a version ("FF.FF.FF").
    product->behave();
    ASSERT_TRUE (updateFromVersionPage (shown));
    const auto reinstalled = lastRecord();
    EXPECT_EQ (reinstalled.outcome, "updated");
    EXPECT_TRUE (reinstalled.before.isEmpty()) << reinstalled.before;
    EXPECT_EQ (reinstalled.readBack, "1.1.0");
}

TEST_F (WiredFlow, productInItsBootloaderIsReinstalledWithoutARestartIntoIt)
{
    auto product = makeProduct ("Varnok Camtrel XR", 0x0200);
    product->startInBootloader();
    product->plugIn();

    auto* connect = toConnectPage (2);
    ASSERT_NE (connect, nullptr);
    ASSERT_TRUE (onFromConnect (*connect, PageIds::versionProduct));
    EXPECT_TRUE (pages().forceInstall);
    EXPECT_TRUE (pages().reinstallRequired);

    auto* version = dynamic_cast<VersionProductPage*> (current());
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (lineAt (version->getTexts(), versionTitleArea), "A firmware update failed - reinstall is required.");
    EXPECT_EQ (lineAt (version->getTexts(), versionBodyArea), "The current version of the firmware is 2.0.1");

    std::vector<int> shown;
    ASSERT_TRUE (updateFromVersionPage (shown));
    auto* complete = dynamic_cast<UpdateCompleteProductPage*> (current());
    ASSERT_NE (complete, nullptr);
    EXPECT_EQ (lineAt (complete->getTexts(), resultTitleArea), "Firmware update is now complete");
    EXPECT_EQ (lineAt (complete->getTexts(), resultBodyArea),
               "Your Varnok Camtrel XR is running the firmware version 2.0.1");

    // The version its bootloader told is the one it had before.
    const auto record = lastRecord();
    EXPECT_EQ (record.product, "Varnok Camtrel XR");
    EXPECT_EQ (record.before, "2.0.0");
    EXPECT_EQ (record.readBack, "2.0.1");
    EXPECT_EQ (record.outcome, "updated");

    // The application was never told to restart: the update began in the bootloader.
    for (const auto& r : product->received())
        EXPECT_FALSE (r.mode == VirtualWiredProduct::Mode::application && r.command == 'R');
}

TEST_F (WiredFlow, productRunningTheCarriedVersionIsUpToDate)
{
    // 0x0130 is 1.3.0, the version carried for this product.
    auto product = makeProduct ("QZ-3", 0x0130);
    product->plugIn();

    auto* connect = toConnectPage (0);
    ASSERT_NE (connect, nullptr);
    // With equal versions and no force the version page is skipped, so no install is offered on
    // this road.
    ASSERT_TRUE (onFromConnect (*connect, PageIds::firmwareIsUpToDate));

    auto* upToDate = dynamic_cast<FirmwareIsUpToDatePage*> (current());
    ASSERT_NE (upToDate, nullptr);
    const auto texts = upToDate->getTexts();
    EXPECT_EQ (texts.heading, " QZ-3 Firmware Easy Update");
    EXPECT_EQ (lineAt (texts, resultTitleArea), "Your firmware is up to date");
    EXPECT_EQ (lineAt (texts, resultBodyArea),
               "Your QZ-3 is running firmware version 1.3.0\r\n1.3.0 is the latest version.");

    // Nothing was written.
    for (const auto& r : product->received())
        EXPECT_NE (r.command, 'E');
}

TEST_F (WiredFlow, altHeldAtTheChoiceOffersTheInstallOfTheSameVersion)
{
    auto product = makeProduct ("Brisko", carriedBrisko);
    product->plugIn();

    // Alt sets forceInstall at the choice, before any product is looked for. With it the same
    // version goes on to the version page instead of the up-to-date page.
    auto* connect = toConnectPage (brisko, true);
    ASSERT_NE (connect, nullptr);
    EXPECT_TRUE (pages().forceInstall);
    ASSERT_TRUE (onFromConnect (*connect, PageIds::versionProduct));

    auto* version = dynamic_cast<VersionProductPage*> (current());
    ASSERT_NE (version, nullptr);
    const auto texts = version->getTexts();
    // Force without the reinstall flag, on a device that is not older, gives the question rather
    // than the reinstall title.
    EXPECT_EQ (lineAt (texts, versionTitleArea), "Are you sure you want to install this version of firmware?");
    EXPECT_EQ (lineAt (texts, versionBodyArea),
               "Your Brisko is running firmware version 1.1.0\r\nThe current version of the firmware is 1.1.0");

    std::vector<int> shown;
    ASSERT_TRUE (updateFromVersionPage (shown));
    auto* complete = dynamic_cast<UpdateCompleteProductPage*> (current());
    ASSERT_NE (complete, nullptr);
    EXPECT_EQ (lineAt (complete->getTexts(), resultTitleArea), "Firmware update is now complete");

    // The whole flash was written again.
    const auto received = product->received();
    const auto erases = std::count_if (received.begin(), received.end(),
                                       [] (const VirtualWiredProduct::Received& r) { return r.command == 'E' && r.reportId == 2; });
    // One erase for each flash page. If pages that already hold the right content were skipped,
    // the count would be lower, as the device starts with the carried version. The cast matches
    // the signed count that count_if returns.
    EXPECT_EQ (erases, (long) (product->model().flashSize / product->model().pageSize));
}
