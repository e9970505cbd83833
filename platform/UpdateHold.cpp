#include "platform/UpdateHold.h"

#include <atomic>
#include <cstdio>

namespace platform
{
namespace
{
// Each is told once per program: an update of every product that needs it,
// one after another, would otherwise say the same thing each time.
std::atomic<bool> toldSleep{ false };
std::atomic<bool> toldLock{ false };

void addWarning(std::string& warning, std::atomic<bool>& told, const std::string& line)
{
    if (told.exchange(true))
        return;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    if (!warning.empty())
        warning += "\n";
    warning += line;
}
} // namespace

std::string sleepInhibitorWho() { return VARNOK_APP_NAME; }

std::string sleepInhibitorWhy(const std::string& productName) { return "Updating the firmware of the " + productName; }

void resetUpdateHoldWarnings()
{
    toldSleep = false;
    toldLock = false;
}

std::unique_ptr<UpdateHold> UpdateHold::take(const std::string& productName, std::string& warning)
{
    warning.clear();
    std::unique_ptr<UpdateHold> hold(new UpdateHold);

    auto outcome = ProductLockBackend::Outcome::unavailable;
    std::string failure;
    hold->lock = productLockBackend().take(outcome, failure);
    if (outcome == ProductLockBackend::Outcome::heldElsewhere)
        return nullptr;
    if (hold->lock == nullptr)
        addWarning(warning, toldLock,
                   "Other programs could not be kept away from the product during the update: " + failure + ".");

    failure.clear();
    hold->inhibition = sleepInhibitorBackend().inhibit(sleepInhibitorWho(), sleepInhibitorWhy(productName), failure);
    if (hold->inhibition == nullptr)
        addWarning(warning, toldSleep, "Sleep could not be held off during the update: " + failure + ".");
    return hold;
}

UpdateHold::~UpdateHold()
{
    // The inhibitor goes first: once the lock is free another program may
    // start its own update and take its own.
    inhibition.reset();
    lock.reset();
}
} // namespace platform
