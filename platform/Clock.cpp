#include "platform/Clock.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <ctime>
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
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::int64_t wallClockMicros()
{
    if (manualActive.load(std::memory_order_acquire))
        return manualWall.load(std::memory_order_acquire);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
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
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_r(&t, &parts);
    return { parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
             parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(micros / 1000) };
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
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
