#include "rtx/gf/GfLock.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <mutex>

namespace
{
std::recursive_mutex frameworkMutex;
// Changed only by the thread that holds the lock; atomic so that a look from
// another thread is not a data race.
std::atomic<std::uint8_t> lockDepth{0};
} // namespace

void GfInvariantFailedDefault(const char* what)
{
#ifndef NDEBUG
    std::fprintf(stderr, "Gf framework invariant broken: %s\n", what);
#endif
    assert(!"Gf framework invariant broken");
    (void)what;
}

GfInvariantFailedFn GfInvariantFailed = &GfInvariantFailedDefault;

namespace
{
void invariantFailed(const char* what)
{
    if (GfInvariantFailed != nullptr)
        GfInvariantFailed(what);
}
} // namespace

void GfLock()
{
    frameworkMutex.lock();
    const std::uint8_t depth = lockDepth.load(std::memory_order_relaxed);
    if (depth == 0xFF)
    {
        // The counter cannot show more; keep the lock balanced instead of wrapping.
        frameworkMutex.unlock();
        invariantFailed("framework lock taken 255 times");
        return;
    }
    lockDepth.store(static_cast<std::uint8_t>(depth + 1), std::memory_order_relaxed);
}

void GfUnlock()
{
    const std::uint8_t depth = lockDepth.load(std::memory_order_relaxed);
    if (depth == 0)
    {
        invariantFailed("framework lock released at depth 0");
        return;
    }
    lockDepth.store(static_cast<std::uint8_t>(depth - 1), std::memory_order_relaxed);
    frameworkMutex.unlock();
}

std::uint8_t GfLockDepth() { return lockDepth.load(std::memory_order_relaxed); }

void GfLockRestoreDepth(std::uint8_t expected)
{
    if (GfLockDepth() == expected)
        return;
    invariantFailed(GfLockDepth() > expected ? "returned with the framework lock still held"
                                             : "released the framework lock once too often");
    while (GfLockDepth() > expected)
        GfUnlock();
    while (GfLockDepth() < expected)
        GfLock();
}
