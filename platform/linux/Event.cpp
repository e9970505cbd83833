#include "platform/Event.h"

#include "platform/linux/PollWait.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform
{
// An eventfd counter is the signalled state: non-zero means signalled. Reading
// it sets it back to zero, which makes several signals count as one, and a
// non-blocking read lets exactly one of several waiters take an auto-reset
// signal.
Event::Event(Reset resetMode, bool initiallySignalled)
    : handle(::eventfd(initiallySignalled ? 1u : 0u, EFD_NONBLOCK | EFD_CLOEXEC)), mode(resetMode)
{
    if (handle < 0)
        handle = kNoNativeHandle;
}

Event::~Event()
{
    if (valid())
        ::close(pollDescriptor(*this));
}

void Event::signal()
{
    if (!valid())
        return;
    const int fd = pollDescriptor(*this);
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is about to overflow: it is signalled anyway.
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR)
    {
    }
}

void Event::reset()
{
    if (!valid())
        return;
    const int fd = pollDescriptor(*this);
    std::uint64_t value = 0;
    while (::read(fd, &value, sizeof value) < 0 && errno == EINTR)
    {
    }
}

bool Event::isSignalled() const
{
    if (!valid())
        return false;
    pollfd p{ pollDescriptor(*this), POLLIN, 0 };
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

bool consumeAfterPoll(Event& event)
{
    if (event.resetMode() == Event::Reset::manual)
        return true;
    std::uint64_t value = 0;
    for (;;)
    {
        if (::read(pollDescriptor(event), &value, sizeof value) == static_cast<ssize_t>(sizeof value))
            return true;
        if (errno != EINTR)
            return false;  // EAGAIN: another waiter took the signal
    }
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
    pollfd fds[kMaxWaitEvents];
    for (int i = 0; i < count; ++i)
    {
        if (events[i] == nullptr || !events[i]->valid())
            return kWaitFailed;
        fds[i] = { pollDescriptor(*events[i]), POLLIN, 0 };
    }

    const Deadline deadline(timeoutMs);
    for (;;)
    {
        const int ready = pollFor(fds, static_cast<nfds_t>(count), deadline);
        if (ready < 0)
            return kWaitFailed;
        if (ready == 0)
            return kWaitTimedOut;
        for (int i = 0; i < count; ++i)
            if ((fds[i].revents & POLLIN) != 0 && consumeAfterPoll(*events[i]))
                return i;
        // A descriptor that poll() refuses stays refused: waiting on would spin.
        for (int i = 0; i < count; ++i)
            if ((fds[i].revents & (POLLNVAL | POLLERR)) != 0)
                return kWaitFailed;
        // Every signal seen was taken by another waiter: wait on.
    }
}
} // namespace platform
