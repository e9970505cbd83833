#pragma once
// Internal to platform/: poll() against a deadline that survives EINTR and
// never wraps. Real time on purpose (see Event.h).
#include "platform/Event.h"

#include <chrono>
#include <cstdint>
#include <poll.h>

namespace platform
{
class Deadline final
{
public:
    explicit Deadline(std::uint32_t timeoutMs);
    bool forever() const { return infinite; }
    /** Milliseconds left for poll(): -1 without a limit, 0 once passed. */
    int remainingPollMs() const;

private:
    bool infinite;
    std::chrono::steady_clock::time_point end;
};

/** poll() until something is ready or the deadline passes; retries EINTR.
    Returns poll()'s result (0 on time-out, -1 with errno on failure). */
int pollFor(pollfd* fds, nfds_t count, const Deadline& deadline);

/** The eventfd behind an event, for a poll() to watch. */
inline int pollDescriptor(const Event& event) { return static_cast<int>(event.nativeHandle()); }

/** Takes an auto-reset signal that a poll() saw; false if another waiter took
    it first. Manual events: always true. */
bool consumeAfterPoll(Event& event);
} // namespace platform
