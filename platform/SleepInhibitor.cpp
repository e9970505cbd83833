/*
 * Keeps two process-wide settings: the inhibitor backend in use, which a scoped object replaces
 * and later restores, and the window handle for blocking shutdown.
 */
#include "platform/SleepInhibitor.h"

#include "platform/BackendSelection.h"

#include <atomic>

namespace platform
{
namespace
{
BackendSelection<SleepInhibitorBackend> inhibitorSelection;
// Atomic, so one thread may set the handle while another reads it.
std::atomic<std::intptr_t> blockWindow{ 0 };
} // namespace

SleepInhibitorBackend& sleepInhibitorBackend() { return inhibitorSelection.get(&systemSleepInhibitorBackend); }

// The initialiser runs before the body selects, so previous holds the earlier choice.
ScopedSleepInhibitorBackend::ScopedSleepInhibitorBackend(SleepInhibitorBackend& backend)
    : previous(inhibitorSelection.current())
{
    inhibitorSelection.select(&backend);
}

ScopedSleepInhibitorBackend::~ScopedSleepInhibitorBackend() { inhibitorSelection.select(previous); }

void setShutdownBlockWindow(std::intptr_t nativeWindow) { blockWindow.store(nativeWindow); }

std::intptr_t shutdownBlockWindow() { return blockWindow.load(); }
} // namespace platform
