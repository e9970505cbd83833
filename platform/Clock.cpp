#include "platform/Clock.h"

#include "platform/SystemClock.h"

#include <atomic>
#include <cassert>
#include <thread>

namespace platform
{
namespace
{
std::atomic<bool> manualActive{false};
std::atomic<std::uint32_t> manualTick{0};
std::atomic<std::int64_t> manualWall{0};
} // namespace

std::uint32_t tickCountMs()
{
    if (manualActive.load(std::memory_order_acquire))
        return manualTick.load(std::memory_order_acquire);
    return systemTickCountMs();
}

std::int64_t wallClockMicros()
{
    if (manualActive.load(std::memory_order_acquire))
        return manualWall.load(std::memory_order_acquire);
    return systemWallClockMicros();
}

LocalTime toLocalTime(std::int64_t microsSinceEpoch)
{
    std::int64_t seconds = microsSinceEpoch / 1000000;
    std::int64_t micros = microsSinceEpoch % 1000000;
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
        std::this_thread::yield();
        return;
    }
    systemSleepMs(ms);
}

ManualClock::ManualClock(std::uint32_t startTickMs, std::int64_t startWallMicros)
{
    assert(!manualActive.load() && "ManualClock instances do not nest");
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
} // namespace platform
