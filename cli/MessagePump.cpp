/*
 * Waits for a condition by running JUCE's message loop in slices, so that messages are still
 * delivered on the calling thread meanwhile.
 */
#include "cli/MessagePump.h"

#include <juce_events/juce_events.h>

namespace MessagePump
{
namespace
{
constexpr int sliceMs = 20;
} // namespace

bool runUntil (const std::function<bool()>& done, std::uint32_t limitMs, const std::function<void()>& eachSlice)
{
    const auto start = juce::Time::getMillisecondCounter();
    auto* messages = juce::MessageManager::getInstance();

    while (! done())
    {
        // Unsigned subtraction keeps the elapsed time right when the counter wraps.
        if (limitMs != noLimit && juce::Time::getMillisecondCounter() - start >= limitMs)
            return false;

        messages->runDispatchLoopUntil (sliceMs);

        if (eachSlice)
            eachSlice();
    }
    return true;
}
} // namespace MessagePump
