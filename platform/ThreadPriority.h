#pragma once
// Scheduling priority of the calling thread, for threads that must react to
// a device before anything else of the program does.
namespace platform
{
enum class ThreadPriority
{
    highest,      // above every ordinary thread of the program
    timeCritical  // above that again
};

/** Raises the calling thread's priority as far as the system lets this
    process; a refusal (no right to raise it) leaves it unchanged. Returns
    whether it was raised. */
bool raiseCurrentThreadPriority(ThreadPriority level);
} // namespace platform
