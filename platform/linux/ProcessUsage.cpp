#include "platform/ProcessUsage.h"

#include <sys/resource.h>

namespace platform
{
ProcessUsage currentProcessUsage()
{
    // RUSAGE_SELF sums every thread of the process, the finished ones too.
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return {};

    const auto micros = [](const timeval& t)
    { return static_cast<std::int64_t>(t.tv_sec) * 1000000 + static_cast<std::int64_t>(t.tv_usec); };
    return { micros(usage.ru_utime) + micros(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw };
}
} // namespace platform
