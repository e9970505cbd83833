#include "platform/Event.h"

#include "platform/windows/Win32.h"

namespace platform
{
// A Win32 event object is the signalled state. The system itself lets exactly
// one of several waiters take an auto-reset signal, and a wait on several
// objects reports the lowest signalled one: both rules of Event.h as given.
Event::Event(Reset resetMode, bool initiallySignalled) : mode(resetMode)
{
    HANDLE h = ::CreateEventW(nullptr, resetMode == Reset::manual ? TRUE : FALSE, initiallySignalled ? TRUE : FALSE,
                              nullptr);
    if (h != nullptr)
        handle = reinterpret_cast<std::intptr_t>(h);
}

Event::~Event()
{
    if (valid())
        ::CloseHandle(win32Handle(*this));
}

void Event::signal()
{
    if (valid())
        ::SetEvent(win32Handle(*this));
}

void Event::reset()
{
    if (valid())
        ::ResetEvent(win32Handle(*this));
}

bool Event::isSignalled() const
{
    if (!valid())
        return false;
    if (mode == Reset::manual)
        return ::WaitForSingleObject(win32Handle(*this), 0) == WAIT_OBJECT_0;
    // The system has no look at an auto-reset event that leaves its signal:
    // the signal is taken and given straight back. A waiter that only looks
    // (time-out 0) in that instant finds it unsignalled; a waiter that waits
    // is woken by the give-back.
    if (::WaitForSingleObject(win32Handle(*this), 0) != WAIT_OBJECT_0)
        return false;
    ::SetEvent(win32Handle(*this));
    return true;
}

bool Event::wait(std::uint32_t timeoutMs)
{
    Event* self = this;
    return waitAny(&self, 1, timeoutMs) == 0;
}

int waitAny(Event* const* events, int count, std::uint32_t timeoutMs)
{
    if (events == nullptr || count < 1 || count > kMaxWaitEvents)
        return kWaitFailed;
    HANDLE handles[kMaxWaitEvents];
    for (int i = 0; i < count; ++i)
    {
        if (events[i] == nullptr || !events[i]->valid())
            return kWaitFailed;
        handles[i] = win32Handle(*events[i]);
    }
    const DWORD limit = timeoutMs == kWaitForever ? INFINITE : timeoutMs;
    const DWORD result = ::WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, limit);
    if (result < WAIT_OBJECT_0 + static_cast<DWORD>(count))
        return static_cast<int>(result - WAIT_OBJECT_0);
    if (result == WAIT_TIMEOUT)
        return kWaitTimedOut;
    return kWaitFailed;
}
} // namespace platform
