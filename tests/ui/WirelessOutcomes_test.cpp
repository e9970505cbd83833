// Every way a wireless update can end reaches a page, headless through the
// pages, the manager and its thread, the framework, the engine and the HID
// transport, with virtual Skylets whose units misbehave. Time is the test's
// own clock, so that the minute a silent unit is waited for costs nothing.
#include "WirelessPageTestSupport.h"

#include "app/QuitRule.h"
#include "platform/Clock.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/GfTimer.h"
#include "ui/ConnectRTXProductPage.h"
#include "ui/RTXFirmwareIsUpToDatePage.h"
#include "ui/UpdateCompleteRTXProductPage.h"
#include "ui/UpdatingRTXProductPage.h"
#include "ui/VersionRTXProductPage.h"

#include <cctype>
#include <functional>

using namespace wirelesspages;
using sim::VirtualRadioModule;

namespace
{
const juce::Rectangle<float> resultTitle { 0.0f, 0.6f, 1.0f, 0.05f };
const juce::Rectangle<float> resultBody { 0.0f, 0.7f, 1.0f, 0.066f };

class WirelessOutcome : public WirelessPageTest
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

    static RTXDeviceManager& manager() { return *RTXDeviceManager::getInstance(); }

    /** Plugs a Skylet in on the connect page and walks on to the updating
        page, which starts the update. */
    void startUpdate (const sim::VirtualSkylet::Options& options)
    {
        const auto image = varnok::resources::fwuImageA();
        device = sim::makeVirtualSkyletOnHid (image.data, image.size, options);

        show (PageIds::connectRTXProduct);
        manager().addListener (&recorder);
        auto* connect = current<ConnectRTXProductPage>();
        ASSERT_NE (connect, nullptr);
        bus.plug (device.hid);
        ASSERT_TRUE (pagetest::pumpUntil ([&] { return connect->getArrowButton().isEnabled(); }));
        connect->getArrowButton().triggerClick();
        ASSERT_TRUE (reachesPage (PageIds::versionRTXProduct));
        // A unit that refuses at once may end the update before the slide has.
        current<VersionRTXProductPage>()->getArrowButton().triggerClick();
        ASSERT_TRUE (pagetest::pumpUntil ([] { return currentPageId() != PageIds::versionRTXProduct; }));
    }

    platform::ManualClock clock { 1000 };
    sim::VirtualSkyletOnHid device;
    wirelesstest::Recorder recorder;
};

/** The build of the carried image for the bank a virtual Skylet accepts. */
VirtualRadioModule::LinkDate carriedBuild()
{
    const auto image = varnok::resources::fwuImageA();
    return sim::readFwuBank (image.data, image.size, true).linkDate;
}

struct OutcomeCase
{
    const char* what;
    std::function<void (sim::VirtualSkylet::Options&)> make;
    int page;                  // where the update ends
    bool failed;               // in the failure form
    const char* traced;        // in the line that says how it ended
    bool judgementOnly = false; // nothing is updated: the judgement settles first
    const char* reason = nullptr; // the first of the failure page's reason lines
};

void PrintTo (const OutcomeCase& c, std::ostream* os) { *os << c.what; }

class WirelessOutcomes : public WirelessOutcome, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P (WirelessOutcomes, EndOnTheirPage)
{
    const auto& c = GetParam();
    sim::VirtualSkylet::Options options;
    c.make (options);
    startUpdate (options);
    if (HasFatalFailure())
        return;

    // A judgement without an update waits for the module's other
    // notifications, a second on the test's clock.
    const bool ended = pagetest::pumpUntil ([&]
    {
        if (c.judgementOnly)
        {
            clock.advanceMs (100);
            manager().checkUpdateTimes();
        }
        return currentPageId() == c.page && ! pages().isSliding();
    });
    ASSERT_TRUE (ended) << "on page " << currentPageId();

    if (c.page == PageIds::updateCompleteRTXProduct)
    {
        const auto texts = current<UpdateCompleteRTXProductPage>()->getTexts();
        ASSERT_NE (texts.lineAt (resultTitle), nullptr);
        EXPECT_EQ (texts.lineAt (resultTitle)->text, c.failed ? "Firmware update failed" : "Firmware update is now complete");
        ASSERT_NE (texts.lineAt (resultBody), nullptr);
        const auto& body = texts.lineAt (resultBody)->text;
        if (c.failed)
        {
            // Why, and what to do, in place of the version line.
            ASSERT_NE (c.reason, nullptr);
            EXPECT_EQ (body.upToFirstOccurrenceOf ("\r\n", false, false), c.reason);
            EXPECT_TRUE (body.fromFirstOccurrenceOf ("\r\n", false, false).startsWith ("Switch")
                         || body.contains ("Save a report")) << body;
            EXPECT_EQ (texts.lineAt (resultBody)->style, Page::TextStyle::book);
            // A screen reader finds it after the heading.
            auto* page = current<UpdateCompleteRTXProductPage>();
            page->updateTextsForReaders();
            EXPECT_EQ (page->getTextsForReaders().getLast()->getTitle(), body);
            EXPECT_TRUE (page->getReportLink().isVisible());
        }
        else
        {
            EXPECT_TRUE (body.startsWith ("Your Skylet is running the firmware version")) << body;
        }
    }
    EXPECT_EQ (manager().getUpdateOutcome(), c.page == PageIds::rtxFirmwareIsUpToDate ? RTXUpdateOutcome::upToDate
                                             : c.failed                                 ? RTXUpdateOutcome::failed
                                                                                        : RTXUpdateOutcome::complete);
    EXPECT_TRUE (trace.contains (c.traced)) << c.traced << "\n" << trace.tail();
    EXPECT_TRUE (applyQuitRule()) << "nothing runs any more";

    // The module's own unit restarts the handshake after its update, and is
    // notified again: whatever it runs, it is not written a second time.
    // (A transfer that a module reset cut short is resumed by a new one: what
    // counts is that the unit completes one at most.)
    EXPECT_LE (device.skylet->completedUpdates(), 1);
    const int begun = device.skylet->transfersBegun (0);
    clock.advanceMs (FWU_RESTART_AFTER_COMPLETE_MS);
    GfTimerTick();
    wirelesstest::pumpFor (200);
    EXPECT_LE (device.skylet->completedUpdates(), 1) << "one whole image transfer per unit and update";
    EXPECT_EQ (device.skylet->transfersBegun (0), begun) << "nothing begun after the update ended";
    EXPECT_EQ (currentPageId(), c.page);
    EXPECT_TRUE (applyQuitRule());
}

auto withFaults (VirtualRadioModule::Misbehaviour m)
{
    return [m] (sim::VirtualSkylet::Options& o) { o.faults = VirtualRadioModule::faultsFor (m); };
}

INSTANTIATE_TEST_SUITE_P (
    Cases, WirelessOutcomes,
    ::testing::Values (
        OutcomeCase { "verified and read back with the carried build", [] (auto&) {},
                      PageIds::updateCompleteRTXProduct, false, "Update complete: unit 0 verified" },
        OutcomeCase { "resumed after a module reset", withFaults (VirtualRadioModule::Misbehaviour::moduleResetsMidUpdate),
                      PageIds::updateCompleteRTXProduct, false, "Update complete: unit 0 verified" },
        OutcomeCase { "completes without verifying",
                      withFaults (VirtualRadioModule::Misbehaviour::unitCompletesWithoutVerifying),
                      PageIds::updateCompleteRTXProduct, true, "Update failed: unit 0 completed without verifying", false,
                      "The Skylet unit 0 completed its update without verifying it." },
        OutcomeCase { "falls back to its old build",
                      withFaults (VirtualRadioModule::Misbehaviour::unitFallsBackToItsOldBuild),
                      PageIds::updateCompleteRTXProduct, true, "Update failed: unit 0 still runs build 20230601 12:00", false,
                      "The Skylet unit 0 still runs build 20230601 12:00 after its update." },
        OutcomeCase { "up to date by its build", [] (auto& o) { o.runningBuild = carriedBuild(); },
                      PageIds::rtxFirmwareIsUpToDate, false, "Update up to date: unit 0 Up to date", true },
        OutcomeCase { "no image for it", [] (auto& o) { o.foreignUnits = true; }, PageIds::updateCompleteRTXProduct,
                      true, "Update failed: unit 0 No files matching", true,
                      "The carried firmware does not match the Skylet unit 0." },
        OutcomeCase { "reports no device", withFaults (VirtualRadioModule::Misbehaviour::unitReportsNoDevice),
                      PageIds::updateCompleteRTXProduct, true, "Update failed: unit 0 No device", false,
                      "The Skylet unit 0 reported \"No device\" and was not updated." },
        OutcomeCase { "reports no response", withFaults (VirtualRadioModule::Misbehaviour::unitReportsNoResponse),
                      PageIds::updateCompleteRTXProduct, true, "Update failed: unit 0 No response", false,
                      "The Skylet unit 0 reported \"No response\" and was not updated." },
        OutcomeCase { "reports no capability", withFaults (VirtualRadioModule::Misbehaviour::unitReportsNoCapability),
                      PageIds::updateCompleteRTXProduct, true, "Update failed: unit 0 No capability", false,
                      "The Skylet unit 0 reported \"No capability\" and was not updated." },
        OutcomeCase { "reports unknown", withFaults (VirtualRadioModule::Misbehaviour::unitReportsUnknown),
                      PageIds::updateCompleteRTXProduct, true, "Update failed: unit 0 Unknown", false,
                      "The Skylet unit 0 reported \"Unknown\" and was not updated." },
        OutcomeCase { "leaves mid-update", withFaults (VirtualRadioModule::Misbehaviour::unitLeavesMidUpdate),
                      PageIds::updateCompleteRTXProduct, true, "Update failed: unit 0 No device", false,
                      "The Skylet unit 0 reported \"No device\" and was not updated." }),
    [] (const auto& info)
    {
        std::string name;
        for (const char* c = info.param.what; *c != 0; ++c)
            if (std::isalnum ((unsigned char) *c))
                name += *c;
            else if (! name.empty() && name.back() != '_')
                name += '_';
        return name;
    });
} // namespace

TEST_F (WirelessOutcome, ASilentUnitFailsAfterAMinuteWithoutProgressNotBefore)
{
    sim::VirtualSkylet::Options options;
    options.faults = VirtualRadioModule::faultsFor (VirtualRadioModule::Misbehaviour::unitGoesSilentAfterTheFirstBlock);
    startUpdate (options);
    ASSERT_FALSE (HasFatalFailure());

    // Its one block has been served; nothing more comes. What the engine
    // reported of it is handled before the clock moves.
    ASSERT_TRUE (pagetest::pumpUntil ([&] { return device.skylet->blocksServed() == 1; }));
    wirelesstest::pumpFor (100);
    EXPECT_FALSE (recorder.progress().empty());
    EXPECT_FALSE (applyQuitRule()) << "the unit is still being updated";

    // The last report came before the clock moved: a minute less a
    // millisecond is not enough.
    clock.advanceMs (manager().updateLimits.silenceMs - 1);
    manager().checkUpdateTimes();
    wirelesstest::pumpFor (50);
    EXPECT_EQ (currentPageId(), PageIds::updatingRTXProduct);
    EXPECT_FALSE (applyQuitRule());

    clock.advanceMs (1);
    manager().checkUpdateTimes();
    ASSERT_TRUE (reachesPage (PageIds::updateCompleteRTXProduct));
    EXPECT_EQ (current<UpdateCompleteRTXProductPage>()->getTexts().lineAt (resultTitle)->text, "Firmware update failed");
    EXPECT_TRUE (current<UpdateCompleteRTXProductPage>()->getTexts().lineAt (resultBody)->text.startsWith (
        "The Skylet unit 0 made no progress for a minute.\r\n"));
    EXPECT_TRUE (trace.contains ("Update failed (no progress): unit 0 silent"));
    EXPECT_TRUE (applyQuitRule()) << "a unit given up for its silence does not hold the window";
}

std::string joined (const std::vector<std::string>& lines)
{
    std::string all;
    for (const auto& line : lines)
        all += (all.empty() ? "" : "; ") + line;
    return all;
}

TEST_F (WirelessOutcome, TwoUnitsEndOnlyWhenBothHaveAndOneFailingFailsTheUpdate)
{
    sim::VirtualSkylet::Options options;
    options.furtherUnits = 1;
    options.faults = VirtualRadioModule::faultsFor (VirtualRadioModule::Misbehaviour::unitLeavesMidUpdate);
    options.faults.faultyDeviceNr = 1;
    // The module serves the second unit only once the pages have handled
    // the first unit's completion, and what they show then is checked.
    options.holdAfterEachUpdate = true;
    bool sawTheFirst = false, stayedAfterTheFirst = false, quitRefusedAfterTheFirst = false;
    recorder.after = [&]
    {
        if (recorder.calls.back() != "complete" || sawTheFirst)
            return;
        sawTheFirst = true;
        stayedAfterTheFirst = currentPageId() == PageIds::updatingRTXProduct;
        quitRefusedAfterTheFirst = ! applyQuitRule();
        device.skylet->releaseNextUpdate();
    };
    startUpdate (options);
    ASSERT_FALSE (HasFatalFailure());

    // Two whole updates: twice what one may take on a loaded machine.
    ASSERT_TRUE (reachesPage (PageIds::updateCompleteRTXProduct, 2 * testsupport::generousWaitMs))
        << "on page " << currentPageId() << (sawTheFirst ? ", the first unit's completion was heard" : "")
        << ", calls: " << joined (recorder.calls) << ", module: " << joined (device.skylet->errors());
    recorder.after = nullptr;

    EXPECT_EQ (device.skylet->completedUpdates(), 1) << "the first unit was updated";
    EXPECT_TRUE (stayedAfterTheFirst) << "the first unit's completion alone does not end the update";
    EXPECT_TRUE (quitRefusedAfterTheFirst) << "the second unit waits for its update";
    EXPECT_EQ (current<UpdateCompleteRTXProductPage>()->getTexts().lineAt (resultTitle)->text, "Firmware update failed");
    EXPECT_TRUE (trace.contains ("Update failed: unit 0 verified, unit 1 No device"));
    EXPECT_TRUE (applyQuitRule());
}

TEST_F (WirelessOutcome, AUnitNeverNotifiedAgainSucceedsByItsVerifiedImageAtTheReadBackLimit)
{
    sim::VirtualSkylet::Options options;
    options.faults = VirtualRadioModule::faultsFor (VirtualRadioModule::Misbehaviour::unitNotNotifiedAfterItsUpdate);
    startUpdate (options);
    ASSERT_FALSE (HasFatalFailure());

    ASSERT_TRUE (pagetest::pumpUntil ([&] { return device.skylet->completedUpdates() == 1; }));
    wirelesstest::pumpFor (100);
    EXPECT_EQ (currentPageId(), PageIds::updatingRTXProduct) << "its build is still to be read back";
    EXPECT_FALSE (applyQuitRule());

    // The handshake the engine runs again after the module's own unit
    // updated brings no notification of it either.
    clock.advanceMs (FWU_RESTART_AFTER_COMPLETE_MS);
    GfTimerTick();
    wirelesstest::pumpFor (100);
    clock.advanceMs (manager().updateLimits.readBackMs - FWU_RESTART_AFTER_COMPLETE_MS - 1);
    manager().checkUpdateTimes();
    wirelesstest::pumpFor (50);
    EXPECT_EQ (currentPageId(), PageIds::updatingRTXProduct);

    clock.advanceMs (1);
    manager().checkUpdateTimes();
    ASSERT_TRUE (reachesPage (PageIds::updateCompleteRTXProduct));
    EXPECT_EQ (current<UpdateCompleteRTXProductPage>()->getTexts().lineAt (resultTitle)->text,
               "Firmware update is now complete");
    EXPECT_TRUE (trace.contains ("Update complete: unit 0 verified (its build could not be read back)"));
    EXPECT_EQ (device.skylet->transfersBegun (0), 1);
    EXPECT_TRUE (applyQuitRule());
}

TEST_F (WirelessOutcome, TwoUnitsOfWhichOneFallsBackFailTheUpdateEachWrittenOnce)
{
    sim::VirtualSkylet::Options options;
    options.furtherUnits = 1;
    options.faults = VirtualRadioModule::faultsFor (VirtualRadioModule::Misbehaviour::unitFallsBackToItsOldBuild);
    options.faults.faultyDeviceNr = 1;
    startUpdate (options);
    ASSERT_FALSE (HasFatalFailure());

    ASSERT_TRUE (reachesPage (PageIds::updateCompleteRTXProduct, 2 * testsupport::generousWaitMs))
        << "on page " << currentPageId() << ", calls: " << joined (recorder.calls);
    EXPECT_EQ (current<UpdateCompleteRTXProductPage>()->getTexts().lineAt (resultTitle)->text, "Firmware update failed");
    EXPECT_TRUE (trace.contains ("Update failed: unit 0 verified, unit 1 still runs build 20230601 12:00"));

    clock.advanceMs (FWU_RESTART_AFTER_COMPLETE_MS);
    GfTimerTick();
    wirelesstest::pumpFor (200);
    EXPECT_EQ (device.skylet->transfersBegun (0), 1);
    EXPECT_EQ (device.skylet->transfersBegun (1), 1);
    EXPECT_EQ (device.skylet->completedUpdates(), 2);
    EXPECT_EQ (currentPageId(), PageIds::updateCompleteRTXProduct);
    EXPECT_TRUE (applyQuitRule());
}
