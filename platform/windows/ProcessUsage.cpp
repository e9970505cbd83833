#include "platform/ProcessUsage.h"

#include "platform/windows/Win32.h"

namespace platform
{
ProcessUsage currentProcessUsage()
{
    // Windows counts no context switches per process; only the time is told.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return {};

    const auto micros = [](const FILETIME& t)
    { return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10; };
    return { micros(kernel) + micros(user), 0, 0 };
}
} // namespace platform
