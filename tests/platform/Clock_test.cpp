#include <gtest/gtest.h>
#include "platform/Clock.h"

#include <chrono>

TEST(Clock, ManualClockDrivesTickWallAndSleep)
{
    {
        platform::ManualClock clock(0xFFFFFFF0u, 1'000'000);
        EXPECT_EQ(platform::tickCountMs(), 0xFFFFFFF0u);
        platform::sleepMs(30000);  // returns at once, time moves on
        EXPECT_EQ(platform::tickCountMs(), 0xFFFFFFF0u + 30000u);  // wraps like a tick count
        EXPECT_EQ(platform::wallClockMicros(), 1'000'000 + 30'000'000);
        clock.advanceMs(5);
        EXPECT_EQ(clock.tickMs(), 0xFFFFFFF0u + 30005u);
    }
    // Without a manual clock the system clocks are back.
    EXPECT_GT(platform::wallClockMicros(), 1'600'000'000'000'000);
}

TEST(Clock, LocalTimeSplitsMilliseconds)
{
    const auto t = platform::toLocalTime(1'700'000'000'123'456);
    EXPECT_EQ(t.millisecond, 123);
    EXPECT_GE(t.year, 2023);
}

TEST(Clock, SpedUpClockRunsOnByItselfFasterThanRealTime)
{
    const auto realStart = std::chrono::steady_clock::now();
    {
        platform::SpedUpClock clock(1000000);
        const auto tick = platform::tickCountMs();
        const auto wall = platform::wallClockMicros();
        platform::sleepMs(20000);  // 20 microseconds of real time at this pace
        EXPECT_GE(platform::tickCountMs() - tick, 20000u);
        EXPECT_GE(platform::wallClockMicros() - wall, 20'000'000);
    }
    // However slow the machine, the sleep was far shorter than asked.
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(20));
}
