// The wired device manager: its threads, and the hand-over of their reports
// to the message thread (this test thread), which the tests pump.
#include "WiredTestRig.h"

#include "support/MessageLoop.h"
#include "usb/DeviceManager.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using sim::VirtualWiredProduct;
using wiredtest::eventually;

namespace
{
// Drives the wired device manager through watching and updating against virtual products, and
// checks what its listeners hear and how an update ends. A fixture holds the rig, one manager and
// a listener that records its calls; a test typically plugs in a product, calls startWatching,
// which creates the updater, and then startUpdate. The manager's threads hand their reports to the
// message thread, which is the test thread itself, so these arrive only while a test pumps.
class RecordingPage final : public DeviceManagerListener
{
public:
    struct Call
    {
        juce::String productName;
        bool connected;
        bool onMessageThread;
    };

    void deviceConnectionChanged(const juce::String& productName, bool connected) override
    {
        calls.push_back({ productName, connected, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    // Reduces the calls to their connected flags, so that a test can compare number and order in
    // one go: {true} means exactly one report, with the product there.
    std::vector<bool> connections() const
    {
        std::vector<bool> out;
        for (const auto& c : calls)
            out.push_back(c.connected);
        return out;
    }

    std::vector<Call> calls;
};

using testsupport::pumpFor;
using testsupport::pumpUntil;

class WiredDeviceManager : public ::testing::Test
{
protected:
    WiredDeviceManager() { manager.listeners.add(&page); }
    // Has to happen while both are alive: page is declared after manager and so is destroyed
    // first, which would leave the manager with a dead listener.
    ~WiredDeviceManager() override { manager.listeners.remove(&page); }

    std::shared_ptr<VirtualWiredProduct> plugged(bool inBootloader)
    {
        auto p = rig.makeProduct("Brisko", 0x0100);
        if (inBootloader)
            p->startInBootloader();
        // Comes last, so that the watch thread cannot see the product before its mode is set.
        p->plugIn();
        return p;
    }

    void runUpdateToTheEnd()
    {
        manager.startUpdate();
        // Completion is delivered on the message thread, which is this one, so the wait has to
        // pump; a plain sleep would not let it arrive. A failed ASSERT leaves just this helper,
        // and the caller's own checks still run.
        ASSERT_TRUE(pumpUntil([&] { return manager.updateComplete.load(); }));
    }

    // Members are destroyed in reverse order, so the manager ends before the rig and the clock it
    // was run against.
    platform::ManualClock clock{ 1000 };
    wiredtest::WiredRig rig;
    DeviceManager manager;
    RecordingPage page;
};

//==============================================================================
TEST_F(WiredDeviceManager, StartsIdle)
{
    EXPECT_EQ(manager.state, DeviceManager::idle);
    EXPECT_EQ(manager.progress.load(), -1);
    EXPECT_FALSE(manager.updateComplete);
    EXPECT_FALSE(manager.updateSucceeded);
    EXPECT_EQ(manager.updater, nullptr);
    EXPECT_EQ(manager.thread, nullptr);
}

TEST_F(WiredDeviceManager, ProductsWithoutAWiredUpdaterAreNotWatched)
{
    ASSERT_TRUE(manager.startWatching("QZ-3"));
    const auto* qz3 = manager.updater.get();
    manager.stopDeviceThread();

    // The third name differs from the accepted QZ-3 in case alone, so names have to match exactly.
    for (const char* name : { "Skylet", "Mixbay Pro", "qz-3" })
    {
        EXPECT_FALSE(manager.startWatching(name)) << name;
        EXPECT_EQ(manager.state, DeviceManager::watching);
        EXPECT_EQ(manager.updater.get(), qz3);
        EXPECT_EQ(manager.thread, nullptr);
    }
}

TEST_F(WiredDeviceManager, ListenersHearTheWatchOnTheMessageThread)
{
    ASSERT_TRUE(manager.startWatching("Brisko"));
    EXPECT_EQ(manager.state, DeviceManager::watching);
    ASSERT_TRUE(pumpUntil([&] { return page.calls.size() == 1; }));
    // Gives a wrong second report time to arrive; without it the count of 1 might hold just
    // because nothing more had come yet.
    pumpFor(50);
    ASSERT_EQ(page.calls.size(), 1u);
    EXPECT_EQ(page.calls[0].productName, "Brisko");
    EXPECT_FALSE(page.calls[0].connected);

    auto product = plugged(false);
    ASSERT_TRUE(pumpUntil([&] { return page.calls.size() == 2; }));
    EXPECT_TRUE(page.calls[1].connected);
    EXPECT_TRUE(manager.devicePresent);
    for (const auto& c : page.calls)
        EXPECT_TRUE(c.onMessageThread);
}

TEST_F(WiredDeviceManager, StoppingTheWatchForgetsTheProduct)
{
    ASSERT_TRUE(manager.startWatching("Brisko"));
    manager.stopDeviceThread();
    EXPECT_EQ(manager.thread, nullptr);
    EXPECT_TRUE(manager.productName.isEmpty());
    EXPECT_EQ(manager.state, DeviceManager::watching);
    EXPECT_NE(manager.updater, nullptr);
}

TEST_F(WiredDeviceManager, UpdateCompletesOnTheMessageThread)
{
    auto product = plugged(false);
    ASSERT_TRUE(manager.startWatching("Brisko"));
    // The first report must already say connected: a false before it would make the list {false,
    // true}, and this wait would not be met.
    ASSERT_TRUE(pumpUntil([&] { return page.connections() == std::vector<bool>{ true }; }));

    runUpdateToTheEnd();

    EXPECT_TRUE(manager.updateSucceeded);
    EXPECT_EQ(manager.progress.load(), 100);
    // The state does not go back to idle at the end, so it is updateComplete, not state, that
    // tells when the update is over.
    EXPECT_EQ(manager.state, DeviceManager::updating);
    EXPECT_EQ(manager.thread, nullptr);
    EXPECT_TRUE(product->flashEquals(manager.updater->image, manager.updater->imageSize));
    // Pages hear nothing of the update itself.
    EXPECT_EQ(page.connections(), std::vector<bool>{ true });
}

TEST_F(WiredDeviceManager, UpdateWithoutAnUpdaterNeverCompletes)
{
    // With no startWatching before it there is no updater: the state still changes to updating,
    // yet no thread starts and nothing completes.
    manager.startUpdate();
    pumpFor(100);
    EXPECT_EQ(manager.state, DeviceManager::updating);
    EXPECT_EQ(manager.thread, nullptr);
    EXPECT_FALSE(manager.updateComplete);
}

// A presence report of the watch thread that is still waiting for the message
// thread when the update starts must not be taken for the update's end.
TEST_F(WiredDeviceManager, LateWatchReportDoesNotEndTheUpdate)
{
    auto product = plugged(false);
    ASSERT_TRUE(manager.startWatching("Brisko"));
    // This wait does not pump, so the report stays queued until runUpdateToTheEnd pumps, by which
    // time the update has started. Were it taken for the update's end, updateSucceeded would be
    // read too early.
    ASSERT_TRUE(eventually([&] { return manager.devicePresent.load(); }));  // reported, not yet delivered

    runUpdateToTheEnd();

    EXPECT_TRUE(manager.updateSucceeded);
    EXPECT_TRUE(product->flashEquals(manager.updater->image, manager.updater->imageSize));
}

//==============================================================================
// Pulling the cable at any point of an update ends it as a failure that the
// updating page sees.
enum class Phase
{
    beforeTheReset,
    whileSettling,
    midErase,
    midWrite
};

struct UnplugCase
{
    const char* what;
    Phase phase;
};

void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.what; }

class UnpluggedDuringUpdate : public WiredDeviceManager, public ::testing::WithParamInterface<UnplugCase>
{
};

TEST_P(UnpluggedDuringUpdate, EndsInFailure)
{
    auto product = plugged(false);
    ASSERT_TRUE(manager.startWatching("Brisko"));
    // The updater is null until startWatching has made it, so its limits can be set only from here
    // on.
    manager.updater->timeLimits.reportMs = 1;

    switch (GetParam().phase)
    {
    case Phase::beforeTheReset:
        product->vanishAt(VirtualWiredProduct::Step::applicationRestart);
        break;
    case Phase::whileSettling:
    {
        // Gone after the thread has seen the bootloader twice.
        auto sightings = std::make_shared<int>(0);
        rig.setOnProbe([product, sightings] {
            // The counter moves only while the product is plugged in and in its bootloader, since
            // && stops at the first false. Probes of the running application do not count, and the
            // fourth that counts pulls the plug.
            if (product->isPlugged() && product->mode() == VirtualWiredProduct::Mode::bootloader && ++*sightings == 4)
                product->unplug();
        });
        break;
    }
    case Phase::midErase:
        product->vanishAt(VirtualWiredProduct::Step::erase, 4);
        break;
    case Phase::midWrite:
        product->vanishAt(VirtualWiredProduct::Step::pageData, 4);
        break;
    }

    runUpdateToTheEnd();

    EXPECT_FALSE(manager.updateSucceeded);
    // Progress ends at 100 after a failure too, so it says that the update is over and not that it
    // worked.
    EXPECT_EQ(manager.progress.load(), 100);
    EXPECT_EQ(manager.thread, nullptr);
    EXPECT_FALSE(product->flashEquals(manager.updater->image, manager.updater->imageSize));
    // The whole list has to match: R0 with nothing after it means that no erase or page data was
    // sent before the product went.
    if (GetParam().phase == Phase::whileSettling)
        EXPECT_EQ(wiredtest::commandsOf(*product), std::vector<std::string>{ "R0" });
    // Gone while it was erased or written: the pages and the command line
    // tell that it was disconnected, not that it stopped answering.
    if (GetParam().phase == Phase::midErase || GetParam().phase == Phase::midWrite)
        EXPECT_EQ(manager.updater->failure.load(), CFirmwareUpdater::Failure::productLeft);
}

INSTANTIATE_TEST_SUITE_P(Phases, UnpluggedDuringUpdate,
                         ::testing::Values(UnplugCase{ "before the reset", Phase::beforeTheReset },
                                           UnplugCase{ "while settling", Phase::whileSettling },
                                           UnplugCase{ "mid erase", Phase::midErase },
                                           UnplugCase{ "mid write", Phase::midWrite }));

/** A Brisko bootloader whose report writes take longer than the old stop
    wait, as a write the system has taken runs to its own end. */
class SlowWritingBootloader final : public platform::VirtualHidDevice
{
public:
    SlowWritingBootloader() : VirtualHidDevice(describe()) {}

    WriteOutcome onOutputReport(const std::uint8_t*, std::size_t) override
    {
        // Set before the sleep, with finished set after it, so writing without finished means that
        // a thread is still inside this call. Both are atomic as the test thread reads them
        // meanwhile.
        writing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(650));
        finished = true;
        return WriteOutcome::accept;
    }

    std::atomic<bool> writing{ false }, finished{ false };

private:
    // Static, as it is called for the base class's argument, before this object's own members
    // exist.
    static platform::VirtualHidDescription describe()
    {
        platform::VirtualHidDescription d;
        d.vendorId = 0x2A3C;
        d.productId = 9;  // Brisko's bootloader
        d.inputReportLength = 10;
        d.outputReportLength = 65;
        return d;
    }
};

TEST_F(WiredDeviceManager, AThreadInsideAReportWriteIsWaitedForNotKilled)
{
    auto bootloader = std::make_shared<SlowWritingBootloader>();
    rig.bus.plug(bootloader);
    ASSERT_TRUE(manager.startWatching("Brisko"));
    ASSERT_TRUE(eventually([&] { return bootloader->writing.load(); }));  // asking for "V"

    // Watching again stops the thread and replaces the updater it uses.
    ASSERT_TRUE(manager.startWatching("Brisko"));
    // The write takes 650 ms and had just begun, so finished can be true right after startWatching
    // returns only if that call waited for the old thread.
    EXPECT_TRUE(bootloader->finished) << "the old thread was killed inside its write";
    // The new watch may be writing to the same device, so it is stopped before the device is
    // unplugged and released.
    manager.stopDeviceThread();
    rig.bus.unplug(*bootloader);
}

//==============================================================================
// How the product comes back decides the outcome, and the manager tells why
// an update was not confirmed, for whoever shows it.
struct ReturnCase
{
    const char* what;
    VirtualWiredProduct::Return how;
    bool succeeded;
    CFirmwareUpdater::Failure failure;
    VersionTriple version;  // read back
    const char* traced;     // says which it was
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.what; }

class ProductComingBack : public WiredDeviceManager, public ::testing::WithParamInterface<ReturnCase>
{
};

TEST_P(ProductComingBack, DecidesTheOutcome)
{
    const auto& c = GetParam();
    // 0x0105 is version 1.0.5, older than the carried 1.1.0, so the version read back tells the
    // old firmware from the new.
    auto product = rig.makeProduct("Brisko", 0x0105);
    product->setReturn(c.how);
    product->plugIn();
    ASSERT_TRUE(manager.startWatching("Brisko"));
    ASSERT_TRUE(pumpUntil([&] { return page.connections() == std::vector<bool>{ true }; }));

    runUpdateToTheEnd();

    EXPECT_EQ(manager.updateSucceeded.load(), c.succeeded);
    EXPECT_EQ(manager.updater->failure.load(), c.failure);
    EXPECT_EQ(manager.updater->firmwareVersion, c.version);
    EXPECT_TRUE(rig.traced(c.traced)) << c.traced;
    EXPECT_EQ(manager.progress.load(), 100);
    // Expected in all four rows: the image went in completely, and just the way the product
    // returns separates success from failure.
    EXPECT_TRUE(product->flashEquals(manager.updater->image, manager.updater->imageSize)) << "every page was written";

}

INSTANTIATE_TEST_SUITE_P(
    Returns, ProductComingBack,
    ::testing::Values(ReturnCase{ "with the carried version", VirtualWiredProduct::Return::asBuilt, true,
                                  CFirmwareUpdater::Failure::none, VersionTriple{ 1, 1, 0 }, "Version read back: 1.1.0" },
                      ReturnCase{ "with its old version", VirtualWiredProduct::Return::withOldVersion, false,
                                  CFirmwareUpdater::Failure::cameBackWithOtherVersion, VersionTriple{ 1, 0, 5 },
                                  "Version read back: 1.0.5, not 1.1.0" },
                      ReturnCase{ "in its bootloader", VirtualWiredProduct::Return::inBootloader, false,
                                  CFirmwareUpdater::Failure::cameBackInBootloader, VersionTriple::none(),
                                  "Came back in its bootloader" },
                      ReturnCase{ "never", VirtualWiredProduct::Return::never, false, CFirmwareUpdater::Failure::didNotComeBack,
                                  VersionTriple::none(), "Did not come back" }));

// Every way the virtual product can misbehave ends as its table says: a
// failure where the product does not end up running the carried version,
// a success where the host copes.
class MisbehavingProduct : public WiredDeviceManager,
                           public ::testing::WithParamInterface<VirtualWiredProduct::MisbehaviourFacts>
{
};

TEST_P(MisbehavingProduct, EndsAsExpected)
{
    const auto& facts = GetParam();
    auto product = plugged(false);
    product->misbehave(facts.which);
    ASSERT_TRUE(manager.startWatching("Brisko"));
    manager.updater->timeLimits.reportMs = 1;
    ASSERT_TRUE(pumpUntil([&] { return !page.calls.empty(); }));

    runUpdateToTheEnd();

    EXPECT_EQ(manager.updateSucceeded.load(), !facts.updateFails);
    // The flag and the reason must agree: a failed update carries a reason other than none, and a
    // success carries none.
    EXPECT_EQ(manager.updater->failure.load() == CFirmwareUpdater::Failure::none, !facts.updateFails);
    EXPECT_EQ(manager.thread, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, MisbehavingProduct, ::testing::ValuesIn(VirtualWiredProduct::misbehaviours()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // GoogleTest allows just letters, digits and underscores in these
                             // names, so a name like a-b becomes a_b.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(WiredDeviceManagerSingleton, IsOneObject)
{
    auto* first = DeviceManager::getInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DeviceManager::getInstance(), first);
}
} // namespace
