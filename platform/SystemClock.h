#pragma once
// Internal to platform/: the system's own clocks, which each backend supplies.
// Clock.h puts a test's ManualClock in front of them.
#include "platform/Clock.h"

#include <cstdint>

namespace platform
{
/** The system's millisecond tick count; wraps around at 2^32. */
std::uint32_t systemTickCountMs();

/** The system's wall clock, as precise as it keeps it. */
std::int64_t systemWallClockMicros();

/** Whole seconds since 1970 in the local time zone; false when the system
    cannot convert them (the fields are then left alone). */
bool systemLocalTime(std::int64_t secondsSince1970, LocalTime& out);

/** Gives up the processor for at least ms milliseconds. */
void systemSleepMs(std::uint32_t ms);
} // namespace platform
