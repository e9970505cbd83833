// Framework timers: aging, expiry, the next-due reports to the host and the
// callbacks that start or stop timers while a tick is under way.
#include "GfTestSupport.h"

#include <cstring>

using namespace gftest;

namespace
{
using Strings = std::vector<std::string>;

// A name of four characters fills the field and leaves no terminator, so the length is bounded at
// 4 instead of trusting a null byte.
std::string nameOf(const GfTimer* timer) { return std::string(timer->name, strnlen(timer->name, 4)); }

void logExpiry(GfTimer* timer) { events().push_back("expired:" + nameOf(timer)); }

// Runs on a started framework with an empty registry. The timers belong to a component that is not
// registered; it only supplies the descriptor that GfTimerInit needs and the name "Own" in trace
// lines.
class GfTimerTest : public GfTest
{
protected:
    void SetUp() override
    {
        GfTest::SetUp();
        GfInitialize(); // empty registry: waits for good, but timers run
        // Initialization may log events and lines of its own. They are dropped here because the
        // tests compare whole lists.
        events().clear();
        output().clear();
        owner = component("Own", 1);
    }

    void TearDown() override
    {
        // The timers die with the fixture; none may stay in the pending list.
        for (auto& t : timers)
            GfTimerStop(t.get());
        // The base class shuts the framework down, so this comes after the stops above and before
        // the members that hold the timers are destroyed.
        GfTest::TearDown();
    }

    // Each timer is allocated on its own, so its address stays valid when the vector grows. The
    // pending list and the tests both hold on to that address.
    GfTimer* timer(const char* name, GfTimerCallback callback = &logExpiry)
    {
        timers.push_back(std::make_unique<GfTimer>());
        GfTimerInit(timers.back().get(), &owner->component.common, name, callback);
        return timers.back().get();
    }

    /** Moves the clock on and ticks once, whatever the host was asked. */
    void tickAfter(std::uint32_t ms)
    {
        // Unlike advance(), this ignores what Host recorded, so a test can tick early, late or
        // with no time gone by.
        clock.advanceMs(ms);
        GfTimerTick();
    }

    TestComponent* owner = nullptr;
    std::vector<std::unique_ptr<GfTimer>> timers;
};

TEST_F(GfTimerTest, InitKeepsAtMostFourCharactersAndIsNotPending)
{
    GfTimer* t = timer("LONGNAME");
    EXPECT_EQ(std::string(t->name, 4), "LONG");
    GfTimer* u = timer("EN");
    // The bytes after a short name must be zero, not left over from earlier content.
    EXPECT_EQ(std::string(u->name, 4), std::string("EN\0\0", 4));
    EXPECT_FALSE(GfTimerIsPending(u));
    EXPECT_EQ(u->remaining, 0u);
    EXPECT_EQ(u->spare, 0u);
}

TEST_F(GfTimerTest, ZeroTimerExpiresAtTheFirstTickOneMillisecondLater)
{
    GfTimer* t = timer("Z");
    GfTimerStart(t, 0);
    EXPECT_EQ(events(), (Strings{ "tick-request:0" }));

    events().clear();
    tickAfter(0);
    EXPECT_EQ(events(), (Strings{ "tick-request:0" })); // nothing aged, previous next due again

    events().clear();
    tickAfter(1);
    EXPECT_EQ(events(), (Strings{ "expired:Z", "tick-request:none" }));
    EXPECT_FALSE(GfTimerIsPending(t));
}

TEST_F(GfTimerTest, TimersAgeTogetherAndExpireInTurn)
{
    GfTimer* slow = timer("SLOW");
    GfTimer* fast = timer("FAST");
    GfTimerStart(slow, 100);
    GfTimerStart(fast, 50);
    EXPECT_EQ(events(), (Strings{ "tick-request:100", "tick-request:50" }));

    events().clear();
    tickAfter(30);
    EXPECT_EQ(events(), (Strings{ "tick-request:20" }));
    // One tick takes the same 30 ms from both timers, leaving 70 and 20, and the smaller remainder
    // becomes the next request.
    EXPECT_EQ(slow->remaining, 70u);
    EXPECT_EQ(fast->remaining, 20u);

    events().clear();
    tickAfter(25); // late: expires anyway
    // FAST had 20 ms left and the tick comes after 25, so it is 5 ms late. SLOW loses the full 25
    // and asks for 70 - 25 = 45.
    EXPECT_EQ(events(), (Strings{ "expired:FAST", "tick-request:45" }));

    events().clear();
    tickAfter(45);
    EXPECT_EQ(events(), (Strings{ "expired:SLOW", "tick-request:none" }));
}

TEST_F(GfTimerTest, StartIsCountedFromTheLastTick)
{
    GfTimer* t = timer("T");
    clock.advanceMs(30);
    GfTimerStart(t, 50);
    // The next tick subtracts all the time since the last one, including the 30 ms that passed
    // before the start. These are added up front, 50 + 30 = 80, or the timer would expire 30 ms
    // early. After 49 ms more, 79 are gone and 1 is left.
    EXPECT_EQ(t->remaining, 80u);
    EXPECT_EQ(events().back(), "tick-request:50") << "the host counts its request from now";
    tickAfter(49);
    EXPECT_TRUE(GfTimerIsPending(t));
    tickAfter(1);
    EXPECT_EQ(events().back(), "tick-request:none");
    EXPECT_TRUE(hasEvent("expired:T"));
}

TEST_F(GfTimerTest, AHostThatTicksOnlyWhenAskedRunsEveryTimerOnTime)
{
    // The host of the program: one tick at each request, counted from the
    // moment the request was made.
    GfTimer* slow = timer("SLOW");
    GfTimer* fast = timer("FAST");
    // Remaining times must absorb this spell while requests must not. SLOW is stored as 310000 but
    // requested as 10000. FAST starts 9000 ms later, and when it expires SLOW has 10000 - 9000 -
    // 100 = 900 ms left.
    clock.advanceMs(300000);  // a quiet spell since the last tick
    GfTimerStart(slow, 10000);
    EXPECT_EQ(events().back(), "tick-request:10000");
    clock.advanceMs(9000);
    GfTimerStart(fast, 100);
    EXPECT_EQ(events().back(), "tick-request:100");

    events().clear();
    tickAfter(100);
    EXPECT_EQ(events(), (Strings{ "expired:FAST", "tick-request:900" }));
    events().clear();
    tickAfter(900);
    EXPECT_EQ(events(), (Strings{ "expired:SLOW", "tick-request:none" }));
}

TEST_F(GfTimerTest, ExpiredTimersAreCalledInTheOrderTheyWereStarted)
{
    GfTimer* first = timer("1");
    GfTimer* second = timer("2");
    GfTimer* third = timer("3");
    GfTimerStart(second, 10);
    GfTimerStart(third, 5);
    GfTimerStart(first, 10);
    events().clear();
    tickAfter(10);
    // Timer 3 was due after 5 ms, before the others, yet it is called second: within one tick the
    // order of starting counts, not the due time.
    EXPECT_EQ(events(), (Strings{ "expired:2", "expired:3", "expired:1", "tick-request:none" }));
}

TEST_F(GfTimerTest, StopLeavesNextDueUntilTheNextTick)
{
    GfTimer* t = timer("T");
    GfTimerStart(t, 100);
    events().clear();
    GfTimerStop(t);
    EXPECT_TRUE(events().empty());
    // Stopping does not recompute the next due time or call the host. A tick with no time elapsed
    // repeats the old 100, and only a tick that ages the list finds it empty.
    EXPECT_EQ(GfTimerNextDue(), 100u);

    tickAfter(0);
    EXPECT_EQ(events(), (Strings{ "tick-request:100" }));
    events().clear();
    tickAfter(1);
    EXPECT_EQ(events(), (Strings{ "tick-request:none" }));
    EXPECT_EQ(GfTimerNextDue(), GF_TIMER_NONE);
}

TEST_F(GfTimerTest, TickWithNothingPendingReportsNone)
{
    tickAfter(1);
    EXPECT_EQ(events(), (Strings{ "tick-request:none" }));
}

TEST_F(GfTimerTest, StartingAgainMovesTheTimerToTheEndWithTheNewTime)
{
    GfTimer* a = timer("A");
    GfTimer* b = timer("B");
    GfTimerStart(a, 10);
    GfTimerStart(b, 10);
    // A is already pending here. Starting it again must unlink it first and append it behind B, so
    // that it appears in the list once.
    GfTimerStart(a, 10);
    events().clear();
    tickAfter(10);
    EXPECT_EQ(events(), (Strings{ "expired:B", "expired:A", "tick-request:none" }));
}

TEST_F(GfTimerTest, VeryLongTimeDoesNotWrapIntoAShortOne)
{
    GfTimer* t = timer("T");
    clock.advanceMs(10);
    GfTimerStart(t, 0xFFFFFFFFu);
    // Adding the 10 ms since the last tick to 0xFFFFFFFF in 32 bits would wrap to 9, and the tick
    // below would expire the timer. The sum is held at 0xFFFFFFFE instead.
    EXPECT_EQ(t->remaining, 0xFFFFFFFEu);
    tickAfter(1000);
    EXPECT_TRUE(GfTimerIsPending(t));
}

// ---------------------------------------------------------------------------
// Callbacks that change timers during a tick

GfTimer* otherTimer = nullptr;

// A callback receives only its own timer, so the second one is reached through the global
// otherTimer, which a test must set before it ticks.
void restartOther(GfTimer* timer)
{
    events().push_back("expired:" + nameOf(timer));
    GfTimerStart(otherTimer, 10);
}
void stopOther(GfTimer* timer)
{
    events().push_back("expired:" + nameOf(timer));
    GfTimerStop(otherTimer);
}
void restartSelf(GfTimer* timer)
{
    events().push_back("expired:" + nameOf(timer));
    GfTimerStart(timer, 7);
}

TEST_F(GfTimerTest, RestartFromACallbackTakesATimerOutOfTheExpiredOnes)
{
    GfTimer* first = timer("A", &restartOther);
    otherTimer = timer("B");
    GfTimerStart(first, 10);
    GfTimerStart(otherTimer, 10);
    events().clear();

    tickAfter(10);
    // Both timers expire in this tick, but A is called first and restarts B, so B loses its turn
    // and waits another 10 ms. The first request comes from that start, the second from the end of
    // the tick.
    EXPECT_EQ(events(), (Strings{ "expired:A", "tick-request:10", "tick-request:10" }));
    EXPECT_TRUE(GfTimerIsPending(otherTimer));
    EXPECT_EQ(otherTimer->remaining, 10u);

    events().clear();
    tickAfter(10);
    EXPECT_EQ(events(), (Strings{ "expired:B", "tick-request:none" }));
}

TEST_F(GfTimerTest, StopFromACallbackCancelsAnExpiredTimer)
{
    GfTimer* first = timer("A", &stopOther);
    otherTimer = timer("B");
    GfTimerStart(first, 10);
    GfTimerStart(otherTimer, 10);
    events().clear();

    tickAfter(10);
    // B had already expired when A's callback stopped it. Stopping must also work on timers that
    // are waiting for their call, or B would still be dispatched.
    EXPECT_EQ(events(), (Strings{ "expired:A", "tick-request:none" }));
    EXPECT_FALSE(GfTimerIsPending(otherTimer));
}

TEST_F(GfTimerTest, CallbackMayRestartItsOwnTimer)
{
    GfTimer* t = timer("P", &restartSelf);
    GfTimerStart(t, 7);
    events().clear();
    for (int i = 0; i < 3; ++i)
        tickAfter(7);
    // A restart inside the callback waits for a later tick, so each of the three ticks expires the
    // timer once and the dispatch does not loop.
    EXPECT_EQ(eventsStartingWith("expired:"), (Strings{ "expired:P", "expired:P", "expired:P" }));
    EXPECT_TRUE(GfTimerIsPending(t));
}

TEST_F(GfTimerTest, CallbacksRunWithoutTheLock)
{
    // Static, because the lambda captures nothing. The start value 0xFF would show that the
    // callback never ran.
    static std::uint8_t depthInCallback = 0xFF;
    GfTimer* t = timer("T", [](GfTimer*) { depthInCallback = GfLockDepth(); });
    GfTimerStart(t, 1);
    tickAfter(1);
    EXPECT_EQ(depthInCallback, 0);
}

TEST_F(GfTimerTest, CallbackThatKeepsTheLockIsReportedAndRepaired)
{
    // The hook is a lambda without captures, so its messages go to a static list. It is cleared
    // first because it outlives a single run of the test.
    static Strings broken;
    broken.clear();
    GfInvariantFailed = [](const char* what) { broken.emplace_back(what); };
    GfTimer* t = timer("T", [](GfTimer*) { GfLock(); });
    GfTimerStart(t, 1);
    tickAfter(1);
    EXPECT_EQ(broken, (Strings{ "returned with the framework lock still held" }));
    // The callback never unlocks. The depth is back at 0 because the tick releases the lock after
    // reporting it.
    EXPECT_EQ(GfLockDepth(), 0);
}

TEST_F(GfTimerTest, TickUnderTheCallersLockIsReported)
{
    static Strings broken;
    broken.clear();
    GfInvariantFailed = [](const char* what) { broken.emplace_back(what); };
    GfLock();
    tickAfter(1);
    GfUnlock();
    EXPECT_EQ(broken, (Strings{ "timer tick called with the framework lock held" }));
    // The tick leaves the caller's lock as it was, so the one GfUnlock above brings the depth to
    // exactly 0.
    EXPECT_EQ(GfLockDepth(), 0);
}

TEST_F(GfTimerTest, IdleFrameworkDoesNotTick)
{
    GfTimer* t = timer("T");
    GfTimerStart(t, 1);
    GfShutdown();
    events().clear();
    tickAfter(5);
    EXPECT_TRUE(events().empty());
    // After shutdown a tick neither ages nor dispatches nor calls the host, so the timer stays
    // linked until TearDown stops it.
    EXPECT_TRUE(GfTimerIsPending(t));
}

TEST_F(GfTimerTest, TimerLeftPendingByAnEarlierRunCanBeStoppedSafely)
{
    GfTimer* stale = timer("OLD");
    GfTimerStart(stale, 50);
    GfShutdown();
    GfInitialize();
    // The new run starts with an empty pending list, and a timer left from the earlier run no
    // longer counts as pending although nobody stopped it.
    EXPECT_FALSE(GfTimerIsPending(stale));

    GfTimer* fresh = timer("NEW");
    GfTimerStart(fresh, 5);
    // The stale timer may still carry old links. Stopping it must not touch the new list, or NEW
    // would be lost and never expire.
    GfTimerStop(stale);
    EXPECT_TRUE(GfTimerIsPending(fresh));
    events().clear();
    tickAfter(5);
    EXPECT_EQ(events(), (Strings{ "expired:NEW", "tick-request:none" }));
}

TEST_F(GfTimerTest, TimerLinesShowActionOwnerNameAndTime)
{
    GfTraceFlags.output |= TRACE_TIMERS;
    GfTimer* t = timer("EN");
    GfTimer* u = timer("WAIT");
    GfTimerStart(t, 4000);
    GfTimerStart(u, 10);
    tickAfter(10);
    GfTimerStop(t);
    // Names are padded to four characters so that the times line up. A timer that keeps running
    // gets a Dec line with its remainder, 4000 - 10 = 3990, and an expired one a Dispatch line.
    // Stop shows the time that was left.
    EXPECT_EQ(output(), (Strings{
                            "<pre>00:00:00:000: GFT: Start Own:EN   4000ms</pre>\n",
                            "<pre>00:00:00:000: GFT: Start Own:WAIT 10ms</pre>\n",
                            "<pre>00:00:00:010: GFT: Elapsed 10ms</pre>\n",
                            "<pre>00:00:00:010: GFT: Dec Own:EN   3990ms</pre>\n",
                            "<pre>00:00:00:010: GFT: Dispatch Own:WAIT 0ms</pre>\n",
                            "<pre>00:00:00:010: GFT: Stop Own:EN   3990ms</pre>\n",
                        }));
}
} // namespace
