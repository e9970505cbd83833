#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform
{
bool raiseCurrentThreadPriority(ThreadPriority level)
{
    // On Linux a nice value belongs to the thread named by its id; lowering
    // it needs the right to do so, which an ordinary user lacks.
    const int nice = level == ThreadPriority::timeCritical ? -15 : -10;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    return ::setpriority(PRIO_PROCESS, thread, nice) == 0;
}
} // namespace platform
