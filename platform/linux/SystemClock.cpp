/*
 * Reads the steady clock for tick counts and the wall clock for dates, and converts seconds to
 * local time.
 */
#include "platform/SystemClock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform
{
std::uint32_t systemTickCountMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast wraps to 0 every 2^32 ms, about 49.7 days, so compare two ticks by their unsigned
    // difference.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::int64_t systemWallClockMicros()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

bool systemLocalTime(std::int64_t secondsSince1970, LocalTime& out)
{
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    if (localtime_r(&t, &parts) == nullptr)
        return false;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out = { parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
            parts.tm_hour, parts.tm_min, parts.tm_sec, 0 };
    return true;
}

void systemSleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace platform
