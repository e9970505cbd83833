#pragma once
// Clocks of the program, in one place so that tests can drive them.
//
// Everything that waits, times out or stamps a line asks these functions.
// A ManualClock installed by a test replaces both the millisecond tick count
// and the wall clock until it is destroyed; sleepMs() then advances the
// manual tick count instead of sleeping, so a 30 s time-out costs nothing.
// A SpedUpClock lets time run on by itself, only faster: for long runs of
// many threads (the soak) that must keep their relative pace without
// anyone driving the clock.
#include <cstdint>

namespace platform
{
/** Milliseconds since an arbitrary start; wraps around at 2^32 like a tick count. */
std::uint32_t tickCountMs();

/** Microseconds since 1970-01-01 UTC. */
std::int64_t wallClockMicros();

/** A wall-clock instant broken down in the local time zone. */
struct LocalTime
{
    int year, month, day;                       // month 1..12, day 1..31
    int hour, minute, second, millisecond;
};
LocalTime toLocalTime(std::int64_t microsSinceEpoch);

/** Sleeps for the given time, or advances an installed ManualClock by it. */
void sleepMs(std::uint32_t ms);

/** A clock for tests. While an instance lives, it is the program's clock.
    Instances do not nest. All members may be called from any thread. */
class ManualClock
{
public:
    explicit ManualClock(std::uint32_t startTickMs = 0, std::int64_t startWallMicros = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    /** Moves the tick count and the wall clock forward together. */
    void advanceMs(std::uint32_t ms);
    void setTickMs(std::uint32_t ms);
    void setWallMicros(std::int64_t micros);

    std::uint32_t tickMs() const;
    std::int64_t wallMicros() const;
};

/** While an instance lives, the tick count and the wall clock run `factor`
    times faster than real time, from where they stood, and sleepMs() sleeps
    a `factor`th of what it is asked (at least a microsecond). Afterwards the
    real clocks are back, behind where the fast ones had got to. Neither
    nests with a ManualClock. */
class SpedUpClock
{
public:
    explicit SpedUpClock(std::uint32_t factor);
    ~SpedUpClock();
    SpedUpClock(const SpedUpClock&) = delete;
    SpedUpClock& operator=(const SpedUpClock&) = delete;
};
} // namespace platform
