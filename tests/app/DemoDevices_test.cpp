// The demo: the chosen product's virtual device plugs itself in after the
// connect page opens, runs an older version, is updated to the carried one,
// and with the failure switch fails its first update in the way named:
// vanishes mid-write and comes back for a reinstall, comes back with its old
// version, or does not come back. Walked through the pages, on the test clock.
#include "ui/WiredPageRig.h"

#include "app/DemoDevices.h"
#include "platform/simulated/SimulatedUpdateConditions.h"
#include "resources/FirmwareImages.h"
#include "ui/ConnectProductPage.h"
#include "ui/StartProductPage.h"
#include "ui/UpdateCompleteProductPage.h"
#include "ui/VersionProductPage.h"

using sim::VirtualWiredProduct;
using wiredpages::WiredPages;

namespace
{
// The tests find a line by where it stands on the page, so these areas have to follow the layout
// of the version and result pages.
const juce::Rectangle<float> versionTitleArea { 0.0f, 0.3f, 1.0f, 0.05f };
const juce::Rectangle<float> resultTitleArea { 0.0f, 0.6f, 1.0f, 0.05f };

juce::String lineAt (const PageTexts& texts, juce::Rectangle<float> area)
{
    // A missing line gives an empty string, so the comparison fails and shows the expected text
    // instead of the test crashing on a null pointer.
    const auto* line = texts.lineAt (area);
    return line != nullptr ? line->text : juce::String();
}

// Walks the pages as a user would: openConnectPage, waitForTheProductAndGoOn, then install. Each
// helper returns null as soon as a step fails, so callers have to check the result before using
// it. The demo is not started here, because each test chooses its own failure.
class Demo : public WiredPages
{
protected:
    ~Demo() override
    {
        // The device thread uses the demo's bus: it goes first.
        host.reset();
        // Reset by hand because demo, a member of this class, would otherwise be destroyed before
        // anything the base class holds.
        wiredpages::resetDeviceManager();
        demo.reset();
    }

    /** From the choice of Brisko to its connect page; the tick when it opened. */
    ConnectProductPage* openConnectPage (std::uint32_t& openedAt)
    {
        EXPECT_TRUE (choose (1));
        auto* start = dynamic_cast<StartProductPage*> (current());
        if (start == nullptr)
            return nullptr;
        start->getArrowButton().triggerClick();
        if (! pagetest::pumpUntil ([this] { return currentId() == PageIds::connectProduct; }))
            return nullptr;
        // Read once the page is showing; the plug-in delay is measured from here.
        openedAt = platform::tickCountMs();
        return dynamic_cast<ConnectProductPage*> (current());
    }

    /** Waits for the demo to plug the product in, then goes on to the version page. */
    VersionProductPage* waitForTheProductAndGoOn (ConnectProductPage& connect)
    {
        // The arrow becomes enabled once the product has been found, so it serves as the sign that
        // the demo has plugged it in.
        if (! pagetest::pumpUntil ([&] { return connect.getArrowButton().isEnabled(); }, 10000))
            return nullptr;
        if (! click (connect.getArrowButton(), PageIds::versionProduct))
            return nullptr;
        return dynamic_cast<VersionProductPage*> (current());
    }

    /** Starts the demo with that failure and runs the first update of
        Brisko to its result page, which must say that it failed. */
    UpdateCompleteProductPage* firstUpdateFails (DemoFailure failure)
    {
        // Has to exist before the connect page opens, since it is the demo that notices the page
        // and plugs the product in.
        demo = std::make_unique<DemoDevices> (failure);
        std::uint32_t openedAt = 0;
        auto* connect = openConnectPage (openedAt);
        auto* version = connect != nullptr ? waitForTheProductAndGoOn (*connect) : nullptr;
        auto* complete = version != nullptr ? install (*version) : nullptr;
        // EXPECT rather than ASSERT: googletest's fatal assertions return without a value and do
        // not compile in a function that returns a pointer.
        if (complete != nullptr)
            EXPECT_EQ (lineAt (complete->getTexts(), resultTitleArea), "Firmware update failed");
        return complete;
    }

    /** From the version page to the result page. */
    UpdateCompleteProductPage* install (VersionProductPage& version)
    {
        version.getArrowButton().triggerClick();
        // A failed update ends on the same page as a successful one, so arriving here proves
        // nothing; callers read the result title.
        if (! reach (PageIds::updateCompleteProduct, 30000))
            return nullptr;
        return dynamic_cast<UpdateCompleteProductPage*> (current());
    }

    std::unique_ptr<DemoDevices> demo;
};
} // namespace

TEST (DemoRequest, onlyTheDemoSwitchAsOneWordAsksForIt)
{
    // The switch counts only as a whole word: it is found after another argument, but not as the
    // start of "--demonstrate", nor inside a quoted argument that holds more.
    const std::pair<const char*, bool> cases[] = {
        { "", false },           { "--demo", true },        { "-psn_0_1 --demo", true },
        { "--demonstrate", false }, { "-demo", false },     { "\"--demo x\"", false },
    };
    for (const auto& [commandLine, asked] : cases)
        EXPECT_EQ (DemoDevices::requestedBy (commandLine), asked) << commandLine;
}

TEST (DemoFailureNames, nameEveryCaseAndKeepOneForTheVanishing)
{
    // Empty and "0" both mean no failure, and "1" is short for the vanishing. Surrounding white
    // space is ignored but case is not. An unknown name gives no value rather than none, so a
    // misspelling can be told from a switch that is off.
    const std::pair<const char*, std::optional<DemoFailure>> cases[] = {
        { "", DemoFailure::none },
        { "0", DemoFailure::none },
        { "1", DemoFailure::vanish },
        { "vanish", DemoFailure::vanish },
        { "old-version", DemoFailure::oldVersion },
        { "no-return", DemoFailure::noReturn },
        { "unit-refuses", DemoFailure::unitRefuses },
        { "unit-silent", DemoFailure::unitSilent },
        { " unit-leaves\n", DemoFailure::unitLeaves },
        { "unit-falls-back", DemoFailure::unitFallsBack },
        { "Vanish", std::nullopt },
        { "yes", std::nullopt },
    };
    for (const auto& [value, failure] : cases)
        EXPECT_EQ (demoFailureNamed (value), failure) << value;

    // Checks the published list against the parser, so a case added to that list is covered
    // without touching the table above.
    for (const auto& c : demoFailureCases())
        EXPECT_EQ (demoFailureNamed (c.name), c.failure) << c.name;
}

TEST (DemoVersions, virtualDevicesStartOneStepOlderThanTheCarriedImage)
{
    // The update tests start from this word and expect 0x0110 after a successful update.
    EXPECT_EQ (DemoDevices::olderVersionWord ("Brisko"), 0x0109);            // 1.1.0
    EXPECT_EQ (DemoDevices::olderVersionWord ("QZ-3"), 0x0129);              // 1.3.0
    EXPECT_EQ (DemoDevices::olderVersionWord ("Varnok Camtrel XR"), 0x0200); // 2.0.1
}

TEST_F (Demo, chosenProductPlugsItselfInAndIsUpdatedToTheCarriedVersion)
{
    demo = std::make_unique<DemoDevices> (DemoFailure::none);
    std::uint32_t openedAt = 0;
    auto* connect = openConnectPage (openedAt);
    ASSERT_NE (connect, nullptr);
    // Opening the page is not enough: no device exists until the plug-in delay has passed.
    EXPECT_EQ (demo->productFor ("Brisko"), nullptr);

    auto* version = waitForTheProductAndGoOn (*connect);
    ASSERT_NE (version, nullptr);
    auto product = demo->productFor ("Brisko");
    ASSERT_NE (product, nullptr);
    ASSERT_FALSE (product->pluggings().empty());
    // Unsigned subtraction gives the right delay even if the tick counter wraps between the two
    // readings.
    EXPECT_GE (product->pluggings().front().tickMs - openedAt, (std::uint32_t) DemoDevices::plugDelayMs);
    EXPECT_EQ (demo->productFor ("QZ-3"), nullptr) << "only the chosen product comes";

    EXPECT_EQ (lineAt (version->getTexts(), versionTitleArea), "Your firmware needs updating");
    EXPECT_EQ (version->getFirmwareVersion(), decodeVersionWord (0x0109));

    auto* complete = install (*version);
    ASSERT_NE (complete, nullptr);
    EXPECT_EQ (lineAt (complete->getTexts(), resultTitleArea), "Firmware update is now complete");

    // It now runs the carried version: chosen again, it is up to date.
    complete->getHomeButton().triggerClick();
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    connect = openConnectPage (openedAt);
    ASSERT_NE (connect, nullptr);
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return connect->getArrowButton().isEnabled(); }, 10000));
    EXPECT_EQ (connect->getFirmwareVersion(), decodeVersionWord (0x0110));
    // The same arrow that led to the version page before the update now leads to the up-to-date
    // page.
    EXPECT_TRUE (click (connect->getArrowButton(), PageIds::firmwareIsUpToDate));
    // Compared with the pointer kept from the first round: a fresh device would also have to start
    // from the older version again.
    EXPECT_EQ (demo->productFor ("Brisko"), product) << "the same device, not a new one";
}

TEST_F (Demo, itsUpdateWaitsForPowerAndHoldsOffSleepAsARealOneDoes)
{
    // Declared before the scoped selections, so that at the end of the test the selections are
    // undone while both objects still exist.
    platform::SimulatedPowerSource power;
    platform::SimulatedSleepInhibitor inhibitor;
    const platform::ScopedPowerBackend powerSelection (power);
    const platform::ScopedSleepInhibitorBackend inhibitorSelection (inhibitor);
    power.onBattery (7.0);

    demo = std::make_unique<DemoDevices> (DemoFailure::none);
    std::uint32_t openedAt = 0;
    auto* connect = openConnectPage (openedAt);
    ASSERT_NE (connect, nullptr);
    auto* version = waitForTheProductAndGoOn (*connect);
    ASSERT_NE (version, nullptr);
    EXPECT_FALSE (version->getArrowButton().isEnabled());
    EXPECT_EQ (lineAt (version->getTexts(), { 0.0f, 0.7f, 1.0f, 0.066f }),
               "Connect your computer to power: its battery is at 7 %.");

    // The charge stays at 7 %: being on mains is what releases the arrow, not a fuller battery.
    power.onMains (7.0);
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return version->getArrowButton().isEnabled(); }, 10000));
    EXPECT_TRUE (inhibitor.requests().empty()) << "nothing is held before the update";

    auto* complete = install (*version);
    ASSERT_NE (complete, nullptr);
    EXPECT_EQ (lineAt (complete->getTexts(), resultTitleArea), "Firmware update is now complete");
    const auto requests = inhibitor.requests();
    // Fatal, because the next lines index the first request. A single request has to cover the
    // whole update.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].who, "Varnok Firmware Updater");
    EXPECT_EQ (requests[0].why, "Updating the firmware of the Brisko");
    EXPECT_TRUE (inhibitor.held().empty()) << "let go once the update ended";
}

TEST_F (Demo, failureSwitchMakesTheFirstUpdateFailAndTheReinstallSucceed)
{
    // The write is cut short, so the product comes back in its bootloader and only a reinstall is
    // offered. The same demo object then serves the second update, which shows that the failure
    // strikes once.
    auto* complete = firstUpdateFails (DemoFailure::vanish);
    ASSERT_NE (complete, nullptr);

    complete->getHomeButton().triggerClick();
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    std::uint32_t openedAt = 0;
    auto* connect = openConnectPage (openedAt);
    ASSERT_NE (connect, nullptr);
    auto* version = waitForTheProductAndGoOn (*connect);
    ASSERT_NE (version, nullptr);
    EXPECT_TRUE (pages().reinstallRequired);
    EXPECT_EQ (lineAt (version->getTexts(), versionTitleArea), "A firmware update failed - reinstall is required.");
    EXPECT_EQ (demo->productFor ("Brisko")->mode(), VirtualWiredProduct::Mode::bootloader);

    complete = install (*version);
    ASSERT_NE (complete, nullptr);
    EXPECT_EQ (lineAt (complete->getTexts(), resultTitleArea), "Firmware update is now complete");
}

//==============================================================================
// A product that does not come back as the carried version fails its first
// update; chosen again, it is offered what it then runs.
struct ComingBackCase
{
    const char* what;
    DemoFailure failure;
    // Where the connect page's arrow leads the second time: to the version page if the older
    // version is still running, or to the up-to-date page if the carried one is.
    int pageChosenAgain;
};

// googletest finds this by argument-dependent lookup; without it a failing case would be shown as
// raw bytes.
void PrintTo (const ComingBackCase& c, std::ostream* os) { *os << c.what; }

class DemoComingBack : public Demo, public ::testing::WithParamInterface<ComingBackCase>
{
};

TEST_P (DemoComingBack, failsTheFirstUpdateAndOffersWhatTheProductThenRuns)
{
    auto* complete = firstUpdateFails (GetParam().failure);
    ASSERT_NE (complete, nullptr);
    const auto product = demo->productFor ("Brisko");
    const auto image = varnok::resources::briskoFirmware();
    // In both cases the whole image reached the flash: what fails is the return afterwards, not
    // the write.
    EXPECT_TRUE (product->flashEquals (image.data, image.size)) << "written all the same";

    complete->getHomeButton().triggerClick();
    ASSERT_TRUE (reach (PageIds::chooseProduct));
    std::uint32_t openedAt = 0;
    auto* connect = openConnectPage (openedAt);
    ASSERT_NE (connect, nullptr);
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return connect->getArrowButton().isEnabled(); }));
    // Unlike after a vanishing, the product is not stuck in its bootloader, so no reinstall is
    // asked for.
    EXPECT_FALSE (pages().reinstallRequired);
    ASSERT_TRUE (click (connect->getArrowButton(), GetParam().pageChosenAgain));

    // Only the old-version case has something left to install; the other already runs the carried
    // image, and reaching its page was the whole check.
    if (GetParam().pageChosenAgain == PageIds::versionProduct)
    {
        auto* version = dynamic_cast<VersionProductPage*> (current());
        ASSERT_NE (version, nullptr);
        EXPECT_EQ (version->getFirmwareVersion(), decodeVersionWord (0x0109));
        complete = install (*version);
        ASSERT_NE (complete, nullptr);
        EXPECT_EQ (lineAt (complete->getTexts(), resultTitleArea), "Firmware update is now complete");
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, DemoComingBack,
                          ::testing::Values (ComingBackCase { "old version", DemoFailure::oldVersion,
                                                              PageIds::versionProduct },
                                             ComingBackCase { "no return", DemoFailure::noReturn,
                                                              PageIds::firmwareIsUpToDate }),
                          [] (const auto& info) { return info.param.failure == DemoFailure::oldVersion
                                                             ? std::string ("oldVersion") : std::string ("noReturn"); });
