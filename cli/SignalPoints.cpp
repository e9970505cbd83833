/*
 * Lets a run send itself one stop request at a point named by an environment variable. asked()
 * parses the variable on its first call and keeps the result, so later points are compared with
 * the same value. sendAt() fires on the first match only; reachedAndAwait() then blocks its thread
 * until actedOn() sets the flag under the mutex.
 */
#include "cli/SignalPoints.h"

#include "platform/Interruption.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace signalpoints
{
namespace
{
struct Asked
{
    juce::String point;
    platform::InterruptionRequest request = platform::InterruptionRequest::terminate;
};

const std::optional<Asked>& asked()
{
    static const std::optional<Asked> value = []() -> std::optional<Asked>
    {
        const auto text = juce::SystemStats::getEnvironmentVariable ("VARNOK_UPDATE_TEST_SIGNAL", {});
        if (! text.contains ("@"))
            return std::nullopt;

        Asked a;
        // " sigterm @found" gives the kind "TERM" and the point "found". An unknown kind counts as
        // no request, like a missing "@".
        const auto kind = text.upToFirstOccurrenceOf ("@", false, false).trim().toUpperCase().replace ("SIG", "");
        if (kind == "INT")
            a.request = platform::InterruptionRequest::interrupt;
        else if (kind == "TERM")
            a.request = platform::InterruptionRequest::terminate;
        else if (kind == "HUP")
            a.request = platform::InterruptionRequest::hangUp;
        else
            return std::nullopt;
        a.point = text.fromFirstOccurrenceOf ("@", false, false).trim();
        return a;
    }();
    return value;
}

std::atomic<bool> sent { false };
std::mutex actedLock;
std::condition_variable actedSignal;
bool acted = false;

/** Sends the request once, at the first time the point is reached. */
bool sendAt (const char* point)
{
    // The name is tested before the exchange, so passing other points does not use up the one
    // request.
    if (! named (point) || sent.exchange (true))
        return false;
    platform::requestInterruption (asked()->request);
    return true;
}
} // namespace

bool named (const char* point)
{
    return asked().has_value() && asked()->point == point;
}

void reached (const char* point) { sendAt (point); }

void reachedAndAwait (const char* point)
{
    if (! sendAt (point))
        return;
    std::unique_lock<std::mutex> hold (actedLock);
    // The predicate also covers an actedOn() that came before this wait.
    actedSignal.wait_for (hold, std::chrono::seconds (10), [] { return acted; });
}

void actedOn()
{
    if (! asked().has_value())
        return;
    {
        const std::lock_guard<std::mutex> hold (actedLock);
        acted = true;
    }
    actedSignal.notify_all();
}
} // namespace signalpoints
