#pragma once
// The test command runs every benchmark once as a smoke check, with
// VARNOK_BENCH_SMOKE set: then the long measuring windows and minimum times
// shrink to a fraction of themselves, because the figures are only printed
// there, to show that each benchmark still runs to its end. Measurements
// worth reading are taken without it.
#include <cstdlib>

namespace benchsmoke
{
inline bool active()
{
    static const bool on = std::getenv ("VARNOK_BENCH_SMOKE") != nullptr;
    return on;
}

/** A duration or minimum time: the full one, or the smoke run's. */
template <typename T>
T choose (T full, T smoke)
{
    return active() ? smoke : full;
}
} // namespace benchsmoke
