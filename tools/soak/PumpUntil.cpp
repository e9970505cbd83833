/*
 * Waits for a condition by running the message loop in 1 ms slices between checks.
 */
#include "Rounds.h"

#include <juce_events/juce_events.h>

namespace soak
{
bool pumpUntil(const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(limitMs);
    // Tested before the limit, so a condition that already holds succeeds.
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}
} // namespace soak
