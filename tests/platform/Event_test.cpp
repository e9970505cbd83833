#include <gtest/gtest.h>

#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <thread>


using platform::Event;

namespace
{
// Long enough that a wrongly returned signal would be seen, short enough to
// cost nothing.
constexpr std::uint32_t kShortMs = 20;
} // namespace

TEST(Event, ManualResetStaysSignalledUntilReset)
{
    Event e(Event::Reset::manual);
    ASSERT_TRUE(e.valid());
    EXPECT_FALSE(e.isSignalled());
    e.signal();
    EXPECT_TRUE(e.wait(0));
    EXPECT_TRUE(e.wait(0));  // a wait takes nothing from a manual event
    EXPECT_TRUE(e.isSignalled());
    e.reset();
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, AutoResetIsTakenByOneWaitAndSignalsDoNotAddUp)
{
    Event e(Event::Reset::automatic, true);
    EXPECT_TRUE(e.isSignalled());  // looking does not take it
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
    e.signal();
    e.signal();
    e.signal();
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));
}

TEST(Event, WaitAnyReportsTheLowestSignalledAndTakesOnlyThatOne)
{
    Event a(Event::Reset::automatic), b(Event::Reset::automatic), c(Event::Reset::manual);
    Event* events[] = { &a, &b, &c };
    b.signal();
    c.signal();
    EXPECT_EQ(platform::waitAny(events, 3, 0), 1);
    EXPECT_EQ(platform::waitAny(events, 3, 0), 2);  // b was taken, c is manual
    EXPECT_EQ(platform::waitAny(events, 3, 0), 2);
    c.reset();
    EXPECT_EQ(platform::waitAny(events, 3, 0), platform::kWaitTimedOut);
}

TEST(Event, WaitAnyTimesOutAfterTheLimit)
{
    Event e(Event::Reset::manual);
    Event* events[] = { &e };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::waitAny(events, 1, kShortMs), platform::kWaitTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortMs));
}

TEST(Event, WaitAnyRefusesBadArguments)
{
    Event e(Event::Reset::manual, true);
    Event* thirteen[13];
    for (auto& p : thirteen)
        p = &e;
    Event* withNull[] = { &e, nullptr };
    EXPECT_EQ(platform::waitAny(thirteen, 0, 0), platform::kWaitFailed);
    EXPECT_EQ(platform::waitAny(thirteen, 13, 0), platform::kWaitFailed);
    EXPECT_EQ(platform::waitAny(thirteen, 12, 0), 0);
    EXPECT_EQ(platform::waitAny(nullptr, 1, 0), platform::kWaitFailed);
    EXPECT_EQ(platform::waitAny(withNull, 2, 0), platform::kWaitFailed);
}

TEST(Event, SignalFromAnotherThreadWakesAWaitWithoutLimit)
{
    Event e(Event::Reset::automatic);
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        e.signal();
    });
    EXPECT_TRUE(e.wait(platform::kWaitForever));
    signaller.join();
}

TEST(Event, OneAutoResetSignalWakesExactlyOneOfTwoWaiters)
{
    // The waits outlast any delay of a loaded machine; the second signal
    // ends the one the first signal must not have ended.
    constexpr std::uint32_t kGenerousMs = 30000;
    Event e(Event::Reset::automatic);
    std::atomic<int> woken{ 0 };
    auto waiter = [&] {
        if (e.wait(kGenerousMs))
            ++woken;
    };
    std::thread first(waiter), second(waiter);
    // Usually both are waiting by now; the outcome must not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(kShortMs));
    e.signal();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGenerousMs);
    while (woken.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(kShortMs));
    EXPECT_EQ(woken.load(), 1);

    e.signal();
    first.join();
    second.join();
    EXPECT_EQ(woken.load(), 2);
}
