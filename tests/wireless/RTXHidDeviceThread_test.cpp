/*
 * Drives the HID device thread from outside and checks its table of wait events, its wait loop and
 * its shutdown. The table test works on threads that are never started, so made-up handles will
 * do. The loop tests start the thread and follow it through the onWait and onWoken hooks, which
 * run on the device thread, so what they record is locked or atomic. Event callbacks are handed to
 * the message thread, which is why the tests pump while they wait. The tests with a manager share
 * one TestLink, which outlives them.
 */
#include "WirelessTestLink.h"
#include "WirelessTestSupport.h"

#include "resources/FwuImages.h"
#include "rtx/fwu/GfFwu.h"
#include "wireless/RTXDeviceManager.h"
#include "wireless/RTXHidDeviceThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

using namespace wirelesstest;

namespace
{
// Gives distinct, non-null values (handle (1) is 0x1001) that point at nothing. They may be stored
// and compared, but a running thread must not wait on them.
GfEventHandle handle (int n) { return reinterpret_cast<GfEventHandle> (static_cast<std::uintptr_t> (0x1000 + n)); }

void nothing (GfEventHandle, std::uintptr_t, std::uintptr_t) {}

std::atomic<int> calls { 0 };
// Starts at 99 so that a later 0 proves the callback wrote it.
std::atomic<std::uintptr_t> lastReserved { 99 }, lastContext { 99 };
void counting (GfEventHandle, std::uintptr_t reserved, std::uintptr_t context)
{
    lastReserved = reserved;
    lastContext = context;
    // Counted last: a test that sees the new count can then rely on both arguments having been
    // stored.
    ++calls;
}

/** What the thread tells before each wait. */
struct Waits
{
    // Guards both vectors, which the device thread fills while the test polls them.
    std::mutex lock;
    std::vector<std::pair<int, std::uint32_t>> seen;
    std::vector<juce::uint32> at;

    // Call it before startThread: the hook itself is assigned without a lock. The hook keeps a
    // pointer to this object, so the thread must have stopped before the object goes.
    void attach (RTXHidDeviceThread& thread)
    {
        thread.onWait = [this] (int count, std::uint32_t timeout)
        {
            const std::lock_guard<std::mutex> hold (lock);
            seen.emplace_back (count, timeout);
            at.push_back (juce::Time::getMillisecondCounter());
        };
    }
    std::size_t size()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return seen.size();
    }
};
} // namespace

TEST (RTXHidDeviceThreadTable, RemovingTheMiddleOfThreeKeepsTheOrderAndAnEleventhIsDropped)
{
    RTXHidDeviceThread thread;
    thread.addWaitEvent (handle (1), &nothing);
    thread.addWaitEvent (handle (2), &nothing);
    thread.addWaitEvent (handle (3), &nothing);
    thread.removeWaitEvent (handle (2));
    EXPECT_EQ (thread.getWaitEvents(), (std::vector<GfEventHandle> { handle (1), handle (3) }));

    thread.removeWaitEvent (handle (7));  // not registered: nothing changes
    EXPECT_EQ (thread.getWaitEvents(), (std::vector<GfEventHandle> { handle (1), handle (3) }));

    // Two entries are left here, so handles 4 to 11 bring the table to its limit of ten and handle
    // 12 finds it full.
    for (int n = 4; n <= 12; ++n)
        thread.addWaitEvent (handle (n), &nothing);
    const auto events = thread.getWaitEvents();
    ASSERT_EQ (events.size(), 10u);
    EXPECT_EQ (events.back(), handle (11));  // the eleventh registration, handle 12, was dropped

    // The same event twice: removal takes the first registration only.
    RTXHidDeviceThread twice;
    twice.addWaitEvent (handle (1), &nothing);
    twice.addWaitEvent (handle (2), &nothing);
    twice.addWaitEvent (handle (1), &nothing);
    twice.removeWaitEvent (handle (1));
    // From 1, 2, 1 the first entry goes and the later ones move up, leaving 2, 1.
    EXPECT_EQ (twice.getWaitEvents(), (std::vector<GfEventHandle> { handle (2), handle (1) }));
}

TEST (RTXHidDeviceThreadLoop, WithoutRegistrationsItWaitsOnTwoEventsAndWakesAtLeastEveryHundredMs)
{
    TraceCapture quiet;  // no driver in the registry: the framework says so
    RTXHidDeviceThread thread;
    Waits waits;
    waits.attach (thread);
    thread.startThread();
    ASSERT_TRUE (pumpUntil ([&] { return waits.size() >= 4; }));
    EXPECT_TRUE (thread.stopThread (RTXDeviceManager::stopWaitMs));

    const std::lock_guard<std::mutex> hold (waits.lock);
    for (const auto& [count, timeout] : waits.seen)
    {
        // With an empty table the count is still 2, so the thread brings two events of its own to
        // each wait.
        EXPECT_EQ (count, 2);
        EXPECT_LE (timeout, RTXHidDeviceThread::maxWaitMs);
    }
    EXPECT_EQ (waits.seen.front().second, RTXHidDeviceThread::maxWaitMs) << "no framework timer is due";
}

TEST (RTXHidDeviceThreadLoop, AStopRequestEndsTheWaitAtOnceAndShutsTheFrameworkDown)
{
    TraceCapture quiet;
    RTXHidDeviceThread thread;
    // The thread is held on its way into a wait until the stop has been
    // asked for: only the request can then end that wait before its time-out.
    std::atomic<bool> holdNextWait { false };
    std::atomic<int> held { 0 };
    std::promise<void> stopAsked;
    // The hook blocks on this future, so the thread stays just short of its wait until the promise
    // is set.
    const auto asked = stopAsked.get_future().share();
    thread.onWait = [&] (int, std::uint32_t)
    {
        // The exchange takes the flag as it reads it, so one request holds one wait and the
        // following ones pass freely.
        if (holdNextWait.exchange (false))
        {
            ++held;
            asked.wait();
        }
    };
    std::mutex lock;
    std::vector<int> endings;
    thread.onWoken = [&] (int signalled)
    {
        const std::lock_guard<std::mutex> hold (lock);
        endings.push_back (signalled);
    };

    thread.startThread();
    // Lets the framework finish starting first, so that the wait held next is one of its idle
    // waits.
    ASSERT_TRUE (pumpUntil ([&] { return GfState() == GF_STATE_WAITING; }));
    holdNextWait = true;
    ASSERT_TRUE (pumpUntil ([&] { return held.load() == 1; }));

    // The order matters: the exit is requested while the thread is still held, and only then is it
    // released. Released first, it could run into its time-out before the request came.
    thread.signalThreadShouldExit();
    stopAsked.set_value();
    EXPECT_TRUE (thread.waitForThreadToExit (testsupport::generousWaitMs));
    {
        const std::lock_guard<std::mutex> hold (lock);
        ASSERT_FALSE (endings.empty());
        // The hook is given the index of the event that ended the wait; 0 is the stop request.
        // Earlier waits may have timed out, so only the last entry is checked.
        EXPECT_EQ (endings.back(), 0) << "the wait ended by its time-out, not by the stop request";
    }
    EXPECT_EQ (GfState(), GF_STATE_IDLE);
}

TEST (RTXHidDeviceThreadLoop, RegisteredEventsJoinTheWaitInOrderAndEachSignalCallsOnce)
{
    TempDirScope temp;
    TraceCapture quiet;
    RTXDeviceManager manager;  // the thread reaches its registrations through the manager
    manager.setFrameworkRegistry (TestLink::registry());
    manager.startDeviceThread();
    auto& link = TestLink::get();
    // The link registers its events after the start, so the table can be compared only once that
    // has happened.
    ASSERT_TRUE (pumpUntil ([&] { return link.eventsRegistered(); }));
    auto* thread = manager.getDeviceThread();
    ASSERT_NE (thread, nullptr);
    EXPECT_EQ (thread->getWaitEvents(),
               (std::vector<GfEventHandle> { link.receivedEvent(), link.deviceEvent() }));

    // A third event of the test's own, manual reset like the transport's.
    platform::Event own (platform::Event::Reset::manual);
    thread->addWaitEvent (&own, &counting);
    // The counter is shared by the whole program, so it is cleared before the first signal.
    calls = 0;
    own.signal();
    ASSERT_TRUE (pumpUntil ([] { return calls.load() == 1; }));
    pumpFor (250);  // more than two whole waits: a signal that was not reset would call again
    EXPECT_EQ (calls.load(), 1);
    // A manual reset event stays signalled until somebody resets it, so this shows that the device
    // side did.
    EXPECT_FALSE (own.isSignalled());
    EXPECT_EQ (lastReserved.load(), 0u);
    EXPECT_EQ (lastContext.load(), 0u);

    own.signal();
    ASSERT_TRUE (pumpUntil ([] { return calls.load() == 2; }));

    // Signalled and removed before the message thread gets to it: skipped.
    thread->removeWaitEvent (&own);
    own.signal();
    pumpFor (250);
    EXPECT_EQ (calls.load(), 2);

    // The link's count carries on from earlier use, so the test compares with the value before the
    // signal.
    const int before = link.receivedCallbacks();
    link.signalReceivedEvent();
    ASSERT_TRUE (pumpUntil ([&] { return link.receivedCallbacks() == before + 1; }));
    pumpFor (250);
    EXPECT_EQ (link.receivedCallbacks(), before + 1);

    manager.stopDeviceThread();
    EXPECT_EQ (manager.getDeviceThread(), nullptr);
}

TEST (RTXHidDeviceThreadLoop, StoppingWhileConnectedReportsNoDeviceAndDisconnects)
{
    TempDirScope temp;
    TraceCapture trace;
    RTXDeviceManager manager;
    manager.setFrameworkRegistry (TestLink::registry());
    sim::VirtualSkylet skylet (varnok::resources::fwuImageA().data, varnok::resources::fwuImageA().size);
    auto& link = TestLink::get();
    // The link keeps this pointer to a local object, so it is taken back at the end of the test.
    link.attach (&skylet);
    Recorder recorder;
    // Added before the thread starts, so that no connection report can be missed.
    manager.addListener (&recorder);
    manager.startDeviceThread();
    link.plug();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.has ("connected 1"); }));
    manager.startUpdate();
    // The unit is known to the engine once it has been judged.
    ASSERT_TRUE (pumpUntil ([&] { return trace.contains ("FWU: EvtStatus 0 3=Update pending"); }));
    EXPECT_TRUE (manager.isConnected());

    // Stops in the middle of an update: the engine has to report the unit gone on its way down,
    // and the manager has to have taken that in by the time this returns.
    manager.stopDeviceThread();
    EXPECT_EQ (manager.getDeviceThread(), nullptr);
    EXPECT_EQ (GfState(), GF_STATE_IDLE);
    EXPECT_TRUE (trace.contains ("FWU: EvtStatus 0 5=No device"));
    EXPECT_FALSE (manager.isConnected());
    EXPECT_FALSE (manager.isUpdateActive());
    // Leaves the shared link unplugged and without a unit for the next test.
    link.unplug();
    link.attach (nullptr);
}
