/*
 * Answers each request for the tick count, the wall clock or a sleep from one of three sources:
 * values set by hand, real time multiplied by a factor, or the system. The choice is made anew on
 * each call from two atomics, manualActive first and then speedFactor. The clock classes hold no
 * data of their own: a constructor stores the start values and then sets its switch, and the
 * destructor clears it, which brings the system clocks back.
 */
#include "platform/Clock.h"

#include "platform/SystemClock.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <thread>

namespace platform
{
namespace
{
std::atomic<bool> manualActive{false};
std::atomic<std::uint32_t> manualTick{0};
std::atomic<std::int64_t> manualWall{0};

// The sped-up clock: real time since its start, times the factor, added to
// where the clocks stood at its start. Written before it is switched on.
std::atomic<std::uint32_t> speedFactor{0};
// Plain variables: the release store to speedFactor publishes them, and the clock functions use
// them only after an acquire load has returned a non-zero factor.
std::chrono::steady_clock::time_point spedUpStart;
std::uint32_t spedUpStartTick = 0;
std::int64_t spedUpStartWall = 0;

/** Sped-up microseconds since the sped-up clock started. */
std::int64_t spedUpMicros(std::uint32_t factor)
{
    const auto real = std::chrono::steady_clock::now() - spedUpStart;
    return std::chrono::duration_cast<std::chrono::microseconds>(real).count() * factor;
}
} // namespace

std::uint32_t tickCountMs()
{
    if (manualActive.load(std::memory_order_acquire))
        return manualTick.load(std::memory_order_acquire);
    // With a start tick of 5000 and a factor of 10, two real seconds add 20000 and give 25000. The
    // cast and the unsigned sum wrap at 2^32, as the tick count does.
    if (const auto factor = speedFactor.load(std::memory_order_acquire))
        return spedUpStartTick + static_cast<std::uint32_t>(spedUpMicros(factor) / 1000);
    return systemTickCountMs();
}

std::int64_t wallClockMicros()
{
    if (manualActive.load(std::memory_order_acquire))
        return manualWall.load(std::memory_order_acquire);
    if (const auto factor = speedFactor.load(std::memory_order_acquire))
        return spedUpStartWall + spedUpMicros(factor);
    return systemWallClockMicros();
}

LocalTime toLocalTime(std::int64_t microsSinceEpoch)
{
    std::int64_t seconds = microsSinceEpoch / 1000000;
    std::int64_t micros = microsSinceEpoch % 1000000;
    // Division truncates toward zero, so instants before 1970 need a borrow: -1 gives second 0 and
    // micros -1, corrected to second -1 and micros 999999.
    if (micros < 0)
    {
        micros += 1000000;
        --seconds;
    }
    LocalTime parts{ 1970, 1, 1, 0, 0, 0, 0 };
    systemLocalTime(seconds, parts);
    parts.millisecond = static_cast<int>(micros / 1000);
    return parts;
}

void sleepMs(std::uint32_t ms)
{
    if (manualActive.load(std::memory_order_acquire))
    {
        manualTick.fetch_add(ms, std::memory_order_acq_rel);
        manualWall.fetch_add(static_cast<std::int64_t>(ms) * 1000, std::memory_order_acq_rel);
        // Nothing blocks here, so a loop that polls through sleepMs() offers other threads a turn.
        std::this_thread::yield();
        return;
    }
    if (const auto factor = speedFactor.load(std::memory_order_acquire))
    {
        // A system may end a sleep of microseconds early (Windows rounds it
        // down to none): sleep until the sped-up clock has moved on as far.
        const auto micros = std::max<std::int64_t>(1, static_cast<std::int64_t>(ms) * 1000 / factor);
        // The target is in sped-up time: 50 ms at factor 100 sleeps 500 real microseconds a round
        // until 50000 sped-up ones have passed.
        const auto until = spedUpMicros(factor) + static_cast<std::int64_t>(ms) * 1000;
        do
            std::this_thread::sleep_for(std::chrono::microseconds(micros));
        while (spedUpMicros(factor) < until);
        return;
    }
    systemSleepMs(ms);
}

ManualClock::ManualClock(std::uint32_t startTickMs, std::int64_t startWallMicros)
{
    assert(!manualActive.load() && speedFactor.load() == 0 && "ManualClock instances do not nest");
    manualTick.store(startTickMs);
    manualWall.store(startWallMicros);
    manualActive.store(true, std::memory_order_release);
}

ManualClock::~ManualClock() { manualActive.store(false, std::memory_order_release); }

void ManualClock::advanceMs(std::uint32_t ms)
{
    manualTick.fetch_add(ms);
    manualWall.fetch_add(static_cast<std::int64_t>(ms) * 1000);
}

void ManualClock::setTickMs(std::uint32_t ms) { manualTick.store(ms); }
void ManualClock::setWallMicros(std::int64_t micros) { manualWall.store(micros); }
std::uint32_t ManualClock::tickMs() const { return manualTick.load(); }
std::int64_t ManualClock::wallMicros() const { return manualWall.load(); }

SpedUpClock::SpedUpClock(std::uint32_t factor)
{
    assert(!manualActive.load() && speedFactor.load() == 0 && "clocks do not nest");
    spedUpStartTick = tickCountMs();
    spedUpStartWall = wallClockMicros();
    spedUpStart = std::chrono::steady_clock::now();
    // Zero means switched off, so a factor of 0 becomes 1, which is real pace. The store comes
    // last because the start values above must still come from the system clocks.
    speedFactor.store(factor == 0 ? 1 : factor, std::memory_order_release);
}

SpedUpClock::~SpedUpClock() { speedFactor.store(0, std::memory_order_release); }
} // namespace platform
