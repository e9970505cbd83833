#pragma once
// Waiting on the message thread in tests. JUCE timers, device threads and
// slides take as long as the machine lets them: on a loaded machine under a
// sanitizer a 20 ms tick can come seconds late. So a test never counts on
// something happening inside a fixed window of real time; it waits for the
// condition itself, and the wait ends as soon as the condition holds.
#include <functional>

namespace testsupport
{
/** How long a wait may take before it counts as never: generous, since only
    a failing test ever waits this long. */
constexpr int generousWaitMs = 30000;

/** Runs the message loop in short slices until the condition holds; false if
    it still does not hold after timeoutMs of real time. The condition is
    checked between messages, never while one is being handled. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = generousWaitMs);

/** Runs the message loop for a while. Only for showing that something does
    NOT happen: what must happen is waited for with pumpUntil. Messages
    already posted when it starts are handled before it returns. */
void pumpFor (int milliseconds);
} // namespace testsupport
