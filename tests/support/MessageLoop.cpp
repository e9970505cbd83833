#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace testsupport
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // The real clock, never the program's: a test clock may stand still.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace testsupport
