#pragma once
// What the running process has cost so far, all its threads together: for
// measuring an idle program, not for anything the program decides.
#include <cstdint>

namespace platform
{
struct ProcessUsage
{
    std::int64_t cpuMicros = 0;          // user and system time
    std::int64_t voluntarySwitches = 0;  // a thread went to sleep and was woken again
    std::int64_t forcedSwitches = 0;     // a thread was preempted
};

/** Usage of the calling process since it started. What the system does not
    count stays zero (Windows counts no context switches per process). */
ProcessUsage currentProcessUsage();
} // namespace platform
