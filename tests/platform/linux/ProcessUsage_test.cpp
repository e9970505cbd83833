// The process's own cost as the idle benchmark reads it: CPU time in
// microseconds and the wake-ups of every thread, the finished ones included.
#include "platform/ProcessUsage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace
{
TEST(ProcessUsage, CountsCpuTimeInMicrosecondsAndTheWakeUpsOfOtherThreads)
{
    const auto before = platform::currentProcessUsage();

    // Spin for 50 ms of this process's CPU time, however busy the machine.
    const auto spinUntil = std::clock() + CLOCKS_PER_SEC / 20;
    while (std::clock() < spinUntil)
    {
    }

    // Another thread sleeps twenty times: each sleep ends in a wake-up.
    std::thread sleeper([] {
        for (int i = 0; i < 20; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    sleeper.join();

    const auto after = platform::currentProcessUsage();
    EXPECT_GE(after.cpuMicros - before.cpuMicros, 45000) << "not milliseconds or clock ticks";
    EXPECT_LT(after.cpuMicros - before.cpuMicros, 5000000) << "not nanoseconds";
    EXPECT_GE(after.voluntarySwitches - before.voluntarySwitches, 20) << "a finished thread still counts";
}
} // namespace
