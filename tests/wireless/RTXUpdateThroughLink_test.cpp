// Whole updates through the manager, its thread and the engine, with the
// transport replaced by the test link (events, message thread hand-over and
// mails as the transport has them, without HID reports).
#include "WirelessTestLink.h"
#include "WirelessTestSupport.h"

#include "resources/FwuImages.h"
#include "rtx/fwu/GfFwu.h"
#include "wireless/RTXDeviceManager.h"

#include <gtest/gtest.h>

using namespace wirelesstest;

namespace
{
class UpdateThroughLink : public ::testing::Test
{
protected:
    void start (const std::string& tempSubfolder = {}, sim::VirtualSkylet::Options options = {})
    {
        temp = std::make_unique<TempDirScope> (tempSubfolder);
        manager = std::make_unique<RTXDeviceManager>();
        manager->setFrameworkRegistry (TestLink::registry());
        const auto image = varnok::resources::fwuImageA();
        skylet = std::make_unique<sim::VirtualSkylet> (image.data, image.size, options);
        ASSERT_TRUE (skylet->imageValid());
        TestLink::get().attach (skylet.get());
        manager->addListener (&recorder);
        manager->startDeviceThread();
    }

    void TearDown() override
    {
        if (manager != nullptr)
        {
            manager->removeListener (&recorder);
            manager->stopDeviceThread();
        }
        TestLink::get().unplug();
        TestLink::get().attach (nullptr);
        manager.reset();
        skylet.reset();
        temp.reset();
    }

    bool connect()
    {
        TestLink::get().plug();
        return pumpUntil ([&] { return recorder.has ("connected 1"); });
    }

    TraceCapture trace;
    std::unique_ptr<TempDirScope> temp;
    std::unique_ptr<RTXDeviceManager> manager;
    std::unique_ptr<sim::VirtualSkylet> skylet;
    Recorder recorder;
};
} // namespace

TEST_F (UpdateThroughLink, AUnitAtOneFifteenIsUpdatedToTheCarriedBuild)
{
    start();
    ASSERT_TRUE (connect());
    EXPECT_EQ (manager->getFirmwareVersion(), 0x115);
    EXPECT_EQ (skylet->versionQueries(), 1);

    // The last reports may run after the unit has restarted and been judged
    // up to date again; the ones of the passes before must see the update active.
    std::vector<bool> activeAtProgress;
    recorder.after = [&] { activeAtProgress.push_back (manager->isUpdateActive()); };
    manager->startUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("complete"); }, 60000));
    recorder.after = nullptr;
    ASSERT_GT (activeAtProgress.size(), 20u);
    EXPECT_EQ (std::count (activeAtProgress.begin(), activeAtProgress.end() - 5, false), 0)
        << "quitting must be refused while the unit is being updated";
    // Nothing but the update's end may follow its completion.
    const auto complete = std::find (recorder.calls.begin(), recorder.calls.end(), "complete");
    for (auto later = complete + 1; later != recorder.calls.end(); ++later)
        EXPECT_EQ (*later, "ended complete");
    EXPECT_EQ (recorder.progress().back(), 100);

    EXPECT_TRUE (skylet->errors().empty()) << skylet->errors().front();
    EXPECT_EQ (skylet->completedUpdates(), 1);
    EXPECT_TRUE (skylet->holdsExpectedImage());
    EXPECT_GT (skylet->blocksServed(), 60u);

    // The unit restarts with the new build and is judged up to date again.
    ASSERT_TRUE (pumpUntil ([&] { return ! manager->isUpdateActive(); }));
    EXPECT_TRUE (trace.contains ("FWU: EvtStatus 0 0=Up to date"));
    EXPECT_TRUE (pumpUntil ([&] { return recorder.has ("ended complete"); }));
}

TEST_F (UpdateThroughLink, TheImagesAreFoundUnderATemporaryPathWithNonAsciiCharacters)
{
    start (u8"J\u00fcrgen M\u00fcller/\u30c6\u30b9\u30c8 \u00e9t\u00e9");
    ASSERT_NE (manager->getImageDirectory().find ("\xC3\xBC"), std::string::npos);
    ASSERT_TRUE (manager->getImageFileA().existsAsFile());
    ASSERT_TRUE (connect());
    manager->startUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("complete"); }, 60000));
    // The engine names what it found as it searched: in the folder's own
    // spelling, with forward slashes on every system.
    EXPECT_TRUE (trace.contains ("FWU:   Found: " + manager->getImageDirectory() + "/"
                                 + manager->getImageFileA().getFileName().toStdString()));
    EXPECT_TRUE (skylet->errors().empty()) << skylet->errors().front();
    EXPECT_TRUE (skylet->holdsExpectedImage());
}

TEST_F (UpdateThroughLink, ProgressRunsThroughThePassesAndCompletionComesLast)
{
    start();
    ASSERT_TRUE (connect());
    manager->startUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("complete"); }, 60000));
    pumpFor (50);

    // Three passes (checking, writing, verifying), each climbing to 100.
    const auto progress = recorder.progress();
    int passes = 0;
    for (std::size_t i = 0; i < progress.size(); ++i)
    {
        if (progress[i] == 100)
            ++passes;
        else if (i > 0 && progress[i - 1] != 100)
            EXPECT_GT (progress[i], progress[i - 1]) << "at report " << i;
    }
    EXPECT_EQ (passes, 3);
    const auto complete = std::find (recorder.calls.begin(), recorder.calls.end(), "complete");
    EXPECT_EQ (std::count (recorder.calls.begin(), recorder.calls.end(), "complete"), 1);
    EXPECT_EQ (*(complete - 1), "progress 100");
}

TEST_F (UpdateThroughLink, UnpluggingDuringTheUpdateDisconnectsAndEndsTheUpdate)
{
    start();
    ASSERT_TRUE (connect());
    // Pulled out as soon as the third progress report arrives, long before the end.
    recorder.after = [&]
    {
        if (recorder.progress().size() == 3)
            TestLink::get().unplug();
    };
    manager->startUpdate();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.calls.back() == "connected 0"; }));
    EXPECT_FALSE (manager->isConnected());
    EXPECT_EQ (manager->getFirmwareVersion(), 0);
    EXPECT_FALSE (manager->isUpdateActive()) << "the engine reported the unit gone when it stopped";
    pumpFor (100);
    EXPECT_FALSE (recorder.has ("complete"));
    EXPECT_EQ (skylet->completedUpdates(), 0);

    // Plugged in again, it is found again and the update can start over.
    recorder.after = nullptr;
    recorder.calls.clear();
    ASSERT_TRUE (connect());
    EXPECT_EQ (manager->getFirmwareVersion(), 0x115);
}

TEST_F (UpdateThroughLink, AStoppedAndRestartedThreadFindsTheModuleAgain)
{
    start();
    ASSERT_TRUE (connect());
    manager->stopDeviceThread();
    EXPECT_FALSE (manager->isConnected());
    recorder.calls.clear();
    manager->startDeviceThread();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("connected 1"); }));
    EXPECT_EQ (manager->getFirmwareVersion(), 0x115);
}
