/*
 * Fixes the end of a wait on the steady clock once, then hands poll() what is left of it on each
 * try, so interrupted waits do not grow and wall clock changes do not matter.
 */
#include "platform/linux/PollWait.h"

#include "platform/Event.h"

#include <cerrno>
#include <climits>

namespace platform
{
Deadline::Deadline(std::uint32_t timeoutMs)
    : infinite(timeoutMs == kWaitForever),
      end(std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs))
{
}

int Deadline::remainingPollMs() const
{
    if (infinite)
        return -1;
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Round up so that a wait never ends a fraction of a millisecond early.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int pollFor(pollfd* fds, nfds_t count, const Deadline& deadline)
{
    for (;;)
    {
        for (nfds_t i = 0; i < count; ++i)
            fds[i].revents = 0;
        // Asked anew on each pass: 500 ms interrupted after 200 goes on with about 300.
        const int result = ::poll(fds, count, deadline.remainingPollMs());
        if (result >= 0 || errno != EINTR)
            return result;
    }
}
} // namespace platform
