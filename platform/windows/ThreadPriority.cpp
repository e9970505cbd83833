/*
 * Sets the calling thread's priority: timeCritical maps to the system's time-critical level, any
 * other value to highest.
 */
#include "platform/ThreadPriority.h"

#include "platform/windows/Win32.h"

namespace platform
{
bool raiseCurrentThreadPriority(ThreadPriority level)
{
    const int priority = level == ThreadPriority::timeCritical ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_HIGHEST;
    return ::SetThreadPriority(::GetCurrentThread(), priority) != FALSE;
}
} // namespace platform
