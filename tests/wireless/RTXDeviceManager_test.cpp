/*
 * Drives RTXDeviceManager through its static hooks with hand-made unit records and reply bytes,
 * then checks what it reports and what it tells its listeners. The hooks change the manager's
 * state at once but post the listener calls, so tests read state directly and pump the message
 * loop before they read a Recorder. GfFwu, TarnUpdater and the test link are shared by the whole
 * program, so what a test leaves in them reaches the next. Each test opens a TempDirScope before
 * it makes a manager, because a manager writes its image files into the temporary directory and
 * removes them when it goes.
 */
#include "WirelessTestLink.h"
#include "WirelessTestSupport.h"

#include "resources/FwuImages.h"
#include "rtx/fwu/GfFwu.h"
#include "wireless/RTXDeviceManager.h"
#include "wireless/RTXHidDeviceThread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace wirelesstest;

namespace
{
std::vector<unsigned char> readAll (const juce::File& file)
{
    // Binary mode keeps the bytes as they are; text mode on Windows would translate line ends and
    // change the size. A file that cannot be opened reads as empty.
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

// The sizes are compared first because std::equal with three iterators reads as many bytes from
// the blob as the file has, and a longer file would run past its end.
bool sameBytes (const juce::File& file, varnok::resources::Blob blob)
{
    const auto bytes = readAll (file);
    return bytes.size() == blob.size && std::equal (bytes.begin(), bytes.end(), blob.data);
}

// Builds a unit that is on no list, with everything not set here at zero. The auxiliary image is
// unknown, so whether the unit counts as being updated depends on mainStatus alone until a test
// changes that.
FwuDevice unitIn (std::uint8_t state, std::uint8_t percent, std::uint8_t mainStatus = FWU_STATUS_UNKNOWN)
{
    FwuDevice unit {};
    unit.progressState = state;
    unit.progressPercent = percent;
    unit.mainImage.status = mainStatus;
    unit.auxImage.status = FWU_STATUS_UNKNOWN;
    unit.fwuMode = 0xFF;
    return unit;
}
} // namespace

//==============================================================================
// Listeners

TEST (RTXDeviceManagerListeners, AreToldLastAddedFirstAndListedOnce)
{
    TempDirScope temp;
    RTXDeviceManager manager;
    std::vector<std::string> order;
    Recorder first ("first "), second ("second "), third ("third ");
    for (auto* r : { &first, &second, &third })
        r->shared = &order;

    manager.addListener (&first);
    manager.addListener (&second);
    manager.addListener (&third);
    // If a second adding moved the entry to the end, "first" would be told first; if it added a
    // second entry, there would be four calls.
    manager.addListener (&first);  // already listed: stays where it was
    manager.addListener (nullptr);

    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    EXPECT_TRUE (order.empty()) << "listeners are told later, on the message thread";
    ASSERT_TRUE (pumpUntil ([&] { return order.size() >= 3; }));
    // The wait ends at the third call, so a little more pumping gives a surplus fourth one the
    // chance to appear.
    pumpFor (20);
    EXPECT_EQ (order, (std::vector<std::string> { "third connected 0", "second connected 0", "first connected 0" }));

    manager.removeListener (&second);
    order.clear();
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    ASSERT_TRUE (pumpUntil ([&] { return order.size() >= 2; }));
    pumpFor (20);
    EXPECT_EQ (order, (std::vector<std::string> { "third connected 0", "first connected 0" }));
}

TEST (RTXDeviceManagerListeners, AListenerMayRemoveItselfDuringItsCall)
{
    TempDirScope temp;
    RTXDeviceManager manager;
    std::vector<std::string> order;
    Recorder a ("a "), b ("b "), c ("c ");
    for (auto* r : { &a, &b, &c })
        r->shared = &order, manager.addListener (r);
    // The removal runs from within the listener's own call. Calls go c, b, a, so the list shrinks
    // twice during one round and a must still be reached.
    b.after = [&] { manager.removeListener (&b); };
    c.after = [&] { manager.removeListener (&c); };

    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    ASSERT_TRUE (pumpUntil ([&] { return a.calls.size() == 1; }));
    EXPECT_EQ (order, (std::vector<std::string> { "c connected 0", "b connected 0", "a connected 0" }));

    order.clear();
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    // Waiting for a is enough: it was added first and is told last, so c or b would already have
    // been recorded had they still been listed.
    ASSERT_TRUE (pumpUntil ([&] { return a.calls.size() == 2; }));
    EXPECT_EQ (order, (std::vector<std::string> { "a connected 0" }));
}

// The recorder outlives the manager, and nothing is pumped inside the inner block, so both posted
// calls are still queued when the manager is destroyed. They run in the pumping afterwards and
// must find out for themselves that it is gone.
TEST (RTXDeviceManagerListeners, CallsPostedBeforeTheManagerWentAwayDoNothing)
{
    TempDirScope temp;
    Recorder recorder;
    {
        RTXDeviceManager manager;
        manager.addListener (&recorder);
        RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
        auto unit = unitIn (FWU_PROGRESS_VERIFYING, 100);
        RTXDeviceManager::handleFwuProgress (&GfFwu, &unit);
    }
    pumpFor (50);
    EXPECT_TRUE (recorder.calls.empty());
}

//==============================================================================
// Hooks

TEST (RTXDeviceManagerHooks, ProgressTellsCompletionOnlyAtAHundredPercentWhileVerifying)
{
    struct Case
    {
        std::uint8_t state;
        std::uint8_t percent;
        std::vector<std::string> expected;
    };
    // Neither condition is enough alone: writing or checking at 100 gives only progress, and so
    // does verifying at 99. Only verifying at 100 adds "complete", after the progress call.
    const Case cases[] = {
        { FWU_PROGRESS_WRITING, 100, { "progress 100" } },
        { FWU_PROGRESS_CHECKING, 100, { "progress 100" } },
        { FWU_PROGRESS_VERIFYING, 99, { "progress 99" } },
        { FWU_PROGRESS_VERIFYING, 100, { "progress 100", "complete" } },
        { FWU_PROGRESS_VERIFYING, 0, { "progress 0" } },
    };

    TempDirScope temp;
    RTXDeviceManager manager;
    for (const auto& c : cases)
    {
        // A new recorder for each case starts with no calls, so the expected list is that of one
        // hook call.
        Recorder recorder;
        manager.addListener (&recorder);
        auto unit = unitIn (c.state, c.percent);
        RTXDeviceManager::handleFwuProgress (&GfFwu, &unit);
        unit.progressPercent = 3;  // the call carries the value of the moment it was made
        // A fixed time rather than a condition, since most cases have to show that "complete" does
        // not come.
        pumpFor (30);
        EXPECT_EQ (recorder.calls, c.expected) << "state " << int (c.state) << " at " << int (c.percent) << " %";
        manager.removeListener (&recorder);
    }
}

TEST (RTXDeviceManagerHooks, UpdateIsActiveWhileTheMainImageIsPendingOrInProgress)
{
    // The first four cases alternate between true and false, so each of them has to change the
    // value left by the one before; a hook that did nothing would fail at the first.
    const std::pair<std::uint8_t, bool> cases[] = {
        { FWU_STATUS_UPDATE_PENDING, true },  { FWU_STATUS_UP_TO_DATE, false },
        { FWU_STATUS_UPDATE_IN_PROGRESS, true }, { FWU_STATUS_NO_DEVICE, false },
        { FWU_STATUS_NO_FILES_MATCHING, false }, { FWU_STATUS_UNKNOWN, false },
    };
    TempDirScope temp;
    RTXDeviceManager manager;
    for (const auto& [status, active] : cases)
    {
        auto unit = unitIn (FWU_PROGRESS_IDLE, 0, status);
        RTXDeviceManager::handleFwuStatus (&GfFwu, &unit);
        // Read without pumping: the hook sets this value itself and leaves nothing to the message
        // thread.
        EXPECT_EQ (manager.isUpdateActive(), active) << "status " << int (status);
    }
}

TEST (RTXDeviceManagerHooks, AUnitBeingUpdatedKeepsTheUpdateActiveWhateverIsReportedOfOthers)
{
    TempDirScope temp;
    RTXDeviceManager manager;
    // An engine of the test's own, so the device list of the shared GfFwu is not touched by units
    // that live on this stack.
    GfFwuClass engine {};
    GfListInit (&engine.devices);
    auto updating = unitIn (FWU_PROGRESS_WRITING, 40, FWU_STATUS_UPDATE_IN_PROGRESS);
    auto other = unitIn (FWU_PROGRESS_IDLE, 0, FWU_STATUS_UP_TO_DATE);
    // The link is part of the unit, so the list refers to the units themselves and later changes
    // to their fields are seen without appending again.
    GfListAppend (&engine.devices, &updating.link);
    GfListAppend (&engine.devices, &other.link);

    // The unit reported is up to date, yet the answer stays true: it depends on all the units in
    // the engine's list, not just on the one passed in.
    RTXDeviceManager::handleFwuStatus (&engine, &other);
    EXPECT_TRUE (manager.isUpdateActive()) << "another unit is up to date";

    other.mainImage.status = FWU_STATUS_NO_DEVICE;
    RTXDeviceManager::handleFwuStatus (&engine, &other);
    EXPECT_TRUE (manager.isUpdateActive()) << "another unit left";

    updating.mainImage.status = FWU_STATUS_UNKNOWN;
    updating.auxImage.status = FWU_STATUS_UPDATE_PENDING;
    RTXDeviceManager::handleFwuStatus (&engine, &updating);
    EXPECT_TRUE (manager.isUpdateActive()) << "its auxiliary image waits for an update";

    // Now no image in the list is pending or in progress: one unit is unknown and up to date, the
    // other has left and its auxiliary image is unknown. Only then does the update stop being
    // active.
    updating.auxImage.status = FWU_STATUS_UP_TO_DATE;
    RTXDeviceManager::handleFwuStatus (&engine, &updating);
    EXPECT_FALSE (manager.isUpdateActive());
}

TEST (RTXDeviceManagerHooks, VersionAnswerConnectsAndWaitingDisconnects)
{
    TempDirScope temp;
    RTXDeviceManager manager;
    Recorder recorder;
    manager.addListener (&recorder);

    // Differs from the reply below only in its third byte, 0x15 instead of 0x16, and must be
    // ignored though it carries the same version bytes. The single "connected 1" further down
    // shows that it told nobody.
    const std::uint8_t otherCode[] = { 0x67, 0xF0, 0x15, 0x00, 0, 0, 0x15, 0x01 };
    RTXDeviceManager::handleVersionReply (&TarnUpdater.common, otherCode, sizeof otherCode);
    const std::uint8_t version[] = { 0x67, 0xF0, 0x16, 0x00, 0, 0, 0x15, 0x01 };
    RTXDeviceManager::handleVersionReply (&TarnUpdater.common, version, sizeof version);
    // The version is in the last two bytes, low byte first: 0x15 and 0x01 give 0x0115.
    EXPECT_EQ (manager.getFirmwareVersion(), 0x115);
    EXPECT_TRUE (manager.isConnected());
    pumpFor (30);
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "connected 1" }));

    // The engine's notices move isConnected() down and up again, but the recorder still has its
    // one call after pumping.
    RTXDeviceManager::handleFwuNotify (&GfFwu.component.common, RSS_STALLED);
    EXPECT_FALSE (manager.isConnected());
    RTXDeviceManager::handleFwuNotify (&GfFwu.component.common, RSS_SUCCESS);
    EXPECT_TRUE (manager.isConnected());
    pumpFor (30);
    EXPECT_EQ (recorder.calls.size(), 1u) << "the engine's start and stop tell no listener";

    // Waiting clears the version along with the connection, so an old version cannot be taken for
    // that of the next module.
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    EXPECT_FALSE (manager.isConnected());
    EXPECT_EQ (manager.getFirmwareVersion(), 0);
    pumpFor (30);
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "connected 1", "connected 0" }));
}

// Both hooks run before the loop does, so the call posted for waiting runs when the version is
// already known and says 1, not 0. Progress calls differ: they keep the percentage of the moment
// they were made.
TEST (RTXDeviceManagerHooks, ConnectionCallsCarryTheValueOfWhenTheyRun)
{
    TempDirScope temp;
    RTXDeviceManager manager;
    Recorder recorder;
    manager.addListener (&recorder);
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    const std::uint8_t version[] = { 0x67, 0xF0, 0x16, 0x00, 0, 0, 0x16, 0x01 };
    RTXDeviceManager::handleVersionReply (&TarnUpdater.common, version, sizeof version);
    pumpFor (30);
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "connected 1", "connected 1" }));
}

TEST (RTXDeviceManagerHooks, NoConnectionIsToldBeforeTheVersionIsKnown)
{
    TempDirScope temp;
    RTXDeviceManager manager;
    Recorder recorder;
    manager.addListener (&recorder);

    // Waiting is posted; before it runs, the engine starts on a module that
    // has not answered its version query yet.
    RTXDeviceManager::handleFrameworkState (GF_STATE_WAITING);
    RTXDeviceManager::handleFwuNotify (&GfFwu.component.common, RSS_SUCCESS);
    EXPECT_TRUE (manager.isConnected()) << "the update may start";
    pumpFor (30);
    // isConnected() was already true when the posted call ran, yet the listener hears 0, because
    // the version was still unknown. The version reply then brings the 1.
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "connected 0" }));

    const std::uint8_t version[] = { 0x67, 0xF0, 0x16, 0x00, 0, 0, 0x15, 0x01 };
    RTXDeviceManager::handleVersionReply (&TarnUpdater.common, version, sizeof version);
    pumpFor (30);
    EXPECT_EQ (recorder.calls, (std::vector<std::string> { "connected 0", "connected 1" }));
    EXPECT_EQ (manager.getFirmwareVersion(), 0x115);
}

//==============================================================================
// Versions and update start

TEST (RTXDeviceManagerVersions, LatestVersionIsReadAsHexadecimal)
{
    TempDirScope temp;
    RTXDeviceManager manager;
    // Hexadecimal 116 is 256 + 16 + 6 = 278; read as decimal, the same digits would give 116.
    EXPECT_EQ (manager.getLatestVersion(), 0x116);
    EXPECT_EQ (manager.getLatestVersion(), 278);
    EXPECT_EQ (manager.getFirmwareVersion(), 0);
    EXPECT_FALSE (manager.isConnected());
    EXPECT_FALSE (manager.isUpdateActive());
}

TEST (RTXDeviceManagerUpdate, StartingWhileNotConnectedEnablesNothing)
{
    TempDirScope temp;
    TraceCapture trace;
    RTXDeviceManager manager;
    manager.setFrameworkRegistry (TestLink::registry());
    sim::VirtualSkylet skylet (varnok::resources::fwuImageA().data, varnok::resources::fwuImageA().size);
    TestLink::get().attach (&skylet);
    manager.startDeviceThread();
    // Waits until the device thread has registered for events, so startUpdate() meets a running
    // framework and is not refused merely because nothing has started yet.
    ASSERT_TRUE (pumpUntil ([] { return TestLink::get().eventsRegistered(); }));

    manager.startUpdate();
    pumpFor (50);
    // An update that began would leave marks in three places: the enabled flag, the search paths
    // and the trace. All three have to be clear.
    EXPECT_EQ (GfFwu.flags & FWU_FLAG_ENABLED, 0);
    EXPECT_EQ (FwuListCount (&GfFwu.fileSet.paths), 0u);
    EXPECT_FALSE (trace.contains ("CmdEnable"));

    manager.stopDeviceThread();
    EXPECT_EQ (manager.getDeviceThread(), nullptr);
    // The link is shared between tests and would otherwise keep pointing to the skylet, which ends
    // with this test. The thread is stopped before, so nothing is using the link when the skylet
    // is taken away.
    TestLink::get().attach (nullptr);
}

//==============================================================================
// Image files

TEST (RTXDeviceManagerFiles, BothImagesExistWhileTheManagerLivesAndGoWithIt)
{
    TempDirScope temp;
    // Declared outside the block so that the paths can still be asked about after the manager has
    // gone. A juce::File is only a path and keeps nothing open.
    juce::File a, b;
    std::string folder;
    {
        RTXDeviceManager manager;
        a = manager.getImageFileA();
        b = manager.getImageFileB();
        folder = manager.getImageDirectory();
        ASSERT_FALSE (folder.empty());
        EXPECT_EQ (fs::path (folder).parent_path(), temp.dir);
        if (testsupport::systemKeepsAccessLists())  // not under Wine
            EXPECT_TRUE (testsupport::isPrivateFolder (folder));
        EXPECT_EQ (fs::path (a.getParentDirectory().getFullPathName().toStdString()), fs::path (folder));
        EXPECT_TRUE (a.hasFileExtension (".fwu"));
        EXPECT_TRUE (b.hasFileExtension (".fwu"));
        EXPECT_EQ (a.getSize(), 0x8D800);
        EXPECT_EQ (b.getSize(), 0x43800);
        EXPECT_TRUE (sameBytes (a, varnok::resources::fwuImageA()));
        EXPECT_TRUE (sameBytes (b, varnok::resources::fwuImageB()));
        // Only the two images: no staging file is left behind.
        EXPECT_EQ (std::distance (fs::directory_iterator (folder), fs::directory_iterator()), 2);
    }
    EXPECT_FALSE (a.exists());
    EXPECT_FALSE (b.exists());
    EXPECT_FALSE (fs::exists (folder));
}

TEST (RTXDeviceManagerFiles, ASecondManagerLeavesTheFirstOnesFilesAndOtherFilesAlone)
{
    TempDirScope temp;
    // What the old cleanup destroyed: image files of other programs, other
    // users and other instances in the shared directory.
    const auto foreign = temp.dir / "someone-elses.fwu";
    std::ofstream (foreign) << "not ours";

    RTXDeviceManager first;
    const auto firstA = first.getImageFileA();
    const auto firstB = first.getImageFileB();
    {
        RTXDeviceManager second;
        EXPECT_NE (second.getImageDirectory(), first.getImageDirectory());
        EXPECT_TRUE (second.getImageFileA().existsAsFile());
        // The first manager's files are compared twice: here, after the second manager has done
        // its start-up cleanup, and again below, after its destructor has removed its own folder.
        EXPECT_TRUE (sameBytes (firstA, varnok::resources::fwuImageA()));
        EXPECT_TRUE (sameBytes (firstB, varnok::resources::fwuImageB()));
    }
    EXPECT_TRUE (sameBytes (firstA, varnok::resources::fwuImageA()));
    EXPECT_TRUE (sameBytes (firstB, varnok::resources::fwuImageB()));
    EXPECT_TRUE (fs::exists (foreign));
}

TEST (RTXDeviceManagerFiles, FoldersLeftByACrashedEarlierRunAreRemoved)
{
    TempDirScope temp;
    // The id of a process that has already ended marks the folder's owner as dead. With id 4321
    // the name would be "varnok-fwu-4321-Ab12Cd".
    const unsigned child = testsupport::endedProcessId();
    ASSERT_NE (child, 0u);

    const auto stale = temp.dir / ("varnok-fwu-" + std::to_string (child) + "-Ab12Cd");
    ASSERT_TRUE (testsupport::makePrivateFolder (stale.string()));
    // A file inside means that the folder has to be removed with its contents; removing only an
    // empty folder would not do.
    std::ofstream (stale / "skylet-a.fwu") << "left behind";

    RTXDeviceManager manager;
    EXPECT_FALSE (fs::exists (stale));
    EXPECT_TRUE (manager.getImageFileA().existsAsFile());
}

TEST (RTXDeviceManagerFiles, WithoutAUsableTemporaryDirectoryNoFilesAreWritten)
{
    TempDirScope temp;
    // Declared after temp and before the manager, so the manager sees the unusable directory for
    // its whole life, and the scopes are undone in reverse order.
    testsupport::ScopedTempDirectory unusable (testsupport::unusableTempDirectory());
    RTXDeviceManager manager;
    EXPECT_TRUE (manager.getImageDirectory().empty());
    EXPECT_EQ (manager.getImageFileA(), juce::File());
    EXPECT_EQ (manager.getImageFileB(), juce::File());
}

TEST (RTXDeviceManagerFiles, WithoutTheImageFolderAnUpdateSearchesNowhere)
{
    TempDirScope temp;
    testsupport::ScopedTempDirectory unusable (testsupport::unusableTempDirectory());
    RTXDeviceManager manager;
    ASSERT_TRUE (manager.getImageDirectory().empty());
    // Planted in the shared engine as if an earlier run had left it. The count of 0 at the end
    // then shows that startUpdate() clears old patterns, and not merely that it adds none.
    GfFwu.CmdAddPath (&GfFwu, "/left/over/*.fwu");
    const std::uint8_t version[] = { 0x67, 0xF0, 0x16, 0x00, 0, 0, 0x15, 0x01 };
    // The version reply makes the manager count as connected, without which startUpdate() would
    // enable nothing and the test would not reach the handling of the missing folder.
    RTXDeviceManager::handleVersionReply (&TarnUpdater.common, version, sizeof version);
    ASSERT_TRUE (manager.isConnected());

    manager.startUpdate();

    EXPECT_EQ (FwuListCount (&GfFwu.fileSet.paths), 0u) << "no pattern, and none of an earlier run";
    // Leaves the shared engine disabled for the tests that follow.
    GfFwu.CmdEnable (&GfFwu, 0);
}
